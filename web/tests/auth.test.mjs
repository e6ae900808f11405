import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser } from "./browser.mjs";
import { editor, listEntries, openNotesPage, settle, waitUntil } from "./notes-page.mjs";
import { openEntry, signedInPage } from "./session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

async function openPage(t, options) {
  const opened = await openNotesPage(browser, options);
  t.after(() => opened.context.close());
  return opened;
}

const screens = (page) =>
  page.evaluate(() => ({
    auth: getComputedStyle(document.getElementById("auth-screen")).display !== "none",
    app: getComputedStyle(document.getElementById("app-screen")).display !== "none",
    error: document.getElementById("auth-error").classList.contains("hidden") ? null : document.getElementById("auth-error").textContent,
    token: localStorage.getItem("token"),
  }));

const waitForError = (page, text) =>
  waitUntil(page, (expected) => document.getElementById("auth-error").textContent === expected, text);

describe("start-up", () => {
  const cases = [
    { name: "no stored token", token: undefined, signedIn: false },
    { name: "an empty stored token", token: "", signedIn: false },
    { name: "a stored token", token: "stored-token", signedIn: true },
  ];
  for (const { name, token, signedIn } of cases) {
    test(`with ${name} shows the ${signedIn ? "notes" : "sign-in"} screen`, async (t) => {
      const { page, service } = await openPage(t, { token, notes: [["Первая", ""]] });
      if (signedIn) await waitUntil(page, () => document.querySelectorAll("#notes-list > div").length === 1);
      await settle();
      const shown = await screens(page);
      assert.deepEqual([shown.auth, shown.app, shown.error], [!signedIn, signedIn, null]);
      assert.deepEqual(service.requests.map((request) => `${request.method} ${request.path}`), signedIn ? ["GET /notes"] : []);
      if (signedIn) assert.equal(service.requests[0].headers["authorization"], "Bearer stored-token");
      if (signedIn) assert.equal(await page.evaluate(() => document.activeElement.id), "note-content");
    });
  }
});

describe("sign-in", () => {
  test("a 2xx reply stores the token, shows the notes screen with the focus in the body and loads the list", async (t) => {
    const { page, service } = await openPage(t, { notes: [["Первая", "текст"]] });
    await page.fill("#username", " anna");
    await page.fill("#password", "s&cret");
    service.accounts.set(" anna", "s&cret");
    await page.click("text=Войти");
    await waitUntil(page, () => document.querySelectorAll("#notes-list > div").length === 1);
    const [signIn, list] = service.requests;
    assert.equal(signIn.body, "username=+anna&password=s%26cret");
    assert.match(signIn.headers["content-type"], /^application\/x-www-form-urlencoded/);
    assert.equal(list.headers["authorization"], "Bearer token-2");
    assert.deepEqual(await screens(page), { auth: false, app: true, error: null, token: "token-2" });
    assert.equal(await page.evaluate(() => document.activeElement.id), "note-content");
    // The fields keep their values.
    assert.deepEqual([await page.inputValue("#username"), await page.inputValue("#password")], [" anna", "s&cret"]);
  });

  const failures = [
    { name: "a refusal", username: "anna", password: "wrong", rule: null, shown: "Неверный логин или пароль" },
    { name: "a refusal of empty fields", username: "", password: "", rule: null, shown: "Неверный логин или пароль" },
    { name: "no reply", username: "anna", password: "secret", rule: "drop", shown: "Нет сети" },
    { name: "a 2xx reply that is not JSON", username: "anna", password: "secret", rule: { status: 200, body: "<html>" }, shown: "Нет сети" },
    { name: "a 2xx reply without a token", username: "anna", password: "secret", rule: { status: 200, body: {} }, shown: "Нет сети" },
  ];
  for (const { name, username, password, rule, shown } of failures) {
    test(`${name} shows "${shown}" and stays signed out`, async (t) => {
      const { page, service } = await openPage(t);
      if (rule) service.when("POST", /^\/token$/, rule);
      await page.fill("#username", username);
      await page.fill("#password", password);
      await page.click("text=Войти");
      await waitForError(page, shown);
      assert.deepEqual(await screens(page), { auth: true, app: false, error: shown, token: null });
      assert.equal(service.requests[0].body, new URLSearchParams({ username, password }).toString());
    });
  }

  test("Enter in a sign-in field sends nothing", async (t) => {
    const { page, service } = await openPage(t);
    await page.fill("#username", "anna");
    await page.fill("#password", "secret");
    await page.press("#password", "Enter");
    await page.press("#username", "Enter");
    await settle();
    assert.equal(service.requests.length, 0);
  });

  test("the error line keeps its last text through a later sign-in and sign-out", async (t) => {
    const { page } = await openPage(t);
    await page.fill("#username", "anna");
    await page.click("text=Войти");
    await waitForError(page, "Неверный логин или пароль");
    await page.fill("#password", "secret");
    await page.click("text=Войти");
    await waitUntil(page, () => localStorage.getItem("token") !== null);
    await page.click("#app-screen button:has(.fa-sign-out-alt)");
    assert.deepEqual(await screens(page), { auth: true, app: false, error: "Неверный логин или пароль", token: null });
  });
});

describe("registration", () => {
  const cases = [
    { name: "a 2xx reply shows the success message and keeps the user signed out", username: "boris", rule: null, alert: "Успешно! Теперь войдите.", error: null },
    { name: "a refusal shows that the user exists", username: "anna", rule: null, alert: null, error: "Пользователь уже существует" },
    { name: "any refusal shows that the user exists", username: "boris", rule: { status: 500, body: {} }, alert: null, error: "Пользователь уже существует" },
    { name: "no reply shows no network", username: "boris", rule: "drop", alert: null, error: "Нет сети" },
  ];
  for (const { name, username, rule, alert, error } of cases) {
    test(name, async (t) => {
      const { page, service } = await openPage(t);
      if (rule) service.when("POST", /^\/register$/, rule);
      const dialogs = [];
      page.on("dialog", (dialog) => dialogs.push(dialog.message()) && dialog.accept());
      await page.fill("#username", username);
      await page.fill("#password", "pw");
      const dialogShown = alert && page.waitForEvent("dialog");
      await page.click("text=Регистрация");
      if (error) await waitForError(page, error);
      else await dialogShown;
      await settle();
      assert.deepEqual(dialogs, alert ? [alert] : []);
      assert.deepEqual(await screens(page), { auth: true, app: false, error, token: null });
      assert.equal(service.requests[0].body, JSON.stringify({ username, password: "pw" }));
      assert.equal(service.requests[0].headers["content-type"], "application/json");
      assert.deepEqual([await page.inputValue("#username"), await page.inputValue("#password")], [username, "pw"]);
    });
  }
});

test("sign-out removes the token and shows the sign-in screen, leaving the list and the editor as they were", async (t) => {
  const { page } = await signedInPage(browser, t, [["Первая", "текст"]]);
  await openEntry(page, "Первая");
  await page.click("#app-screen button:has(.fa-sign-out-alt)");
  assert.deepEqual(await screens(page), { auth: true, app: false, error: null, token: null });
  assert.deepEqual(await editor(page), { id: 1, title: "Первая", content: "текст" });
  assert.equal((await listEntries(page)).length, 1);
});
