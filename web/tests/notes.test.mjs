import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser } from "./browser.mjs";
import { editor, listEntries, settle, statusText, waitUntil } from "./notes-page.mjs";
import { entryNamed, openEntry, signedInPage, waitForStatus } from "./session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const entryCount = (page, count) =>
  waitUntil(page, (expected) => document.querySelectorAll("#notes-list > div").length === expected, count);

describe("note list", () => {
  test("shows the newest note first, markup literally and previews with line feeds as spaces", async (t) => {
    const { page } = await signedInPage(browser, t, [
      ["Старая", "простой текст"],
      ["<img src=x onerror=window.hacked=1>", "<b>жирный</b>"],
      ["Пустая", ""],
      ["Переводы", "\n\n"],
      ["Строки", "раз\nдва\nтри"],
    ]);
    assert.deepEqual(await listEntries(page), [
      { title: "Строки", preview: "раз два три", active: false },
      { title: "Переводы", preview: "  ", active: false },
      { title: "Пустая", preview: "...", active: false },
      { title: "<img src=x onerror=window.hacked=1>", preview: "<b>жирный</b>", active: false },
      { title: "Старая", preview: "простой текст", active: false },
    ]);
    assert.equal(await page.locator("#notes-list img, #notes-list b").count(), 0);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
  });

  test("an empty list shows nothing", async (t) => {
    const { page } = await signedInPage(browser, t, []);
    assert.equal(await page.innerHTML("#notes-list"), "");
  });

  const listFailures = [
    { name: "a refused list signs out without a message", rule: { status: 401, body: {} }, signedOut: true, status: "" },
    { name: "a list without a reply shows no network", rule: "drop", signedOut: false, status: "Нет сети" },
    { name: "a 2xx list that is not an array shows no network", rule: { status: 200, body: { notes: [] } }, signedOut: false, status: "Нет сети" },
  ];
  for (const { name, rule, signedOut, status } of listFailures) {
    test(name, async (t) => {
      const { page, service } = await signedInPage(browser, t, [["Первая", ""]]);
      await openEntry(page, "Первая");
      service.when("GET", /^\/notes$/, rule);
      await page.evaluate(() => loadNotes());
      await settle();
      assert.equal(await statusText(page), status);
      assert.equal(await page.evaluate(() => localStorage.getItem("token")), signedOut ? null : "stored-token");
      assert.equal(await page.isVisible("#auth-screen"), signedOut);
      assert.equal(await page.isVisible("#auth-error"), false);
      assert.deepEqual(await listEntries(page), [{ title: "Первая", preview: "...", active: true }]);
    });
  }
});

describe("opening and starting notes", () => {
  test("a click on an entry's text opens it and makes it active; opening sends nothing", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["Первая", "один"], ["Вторая", "два\nтри"]]);
    await page.fill("#note-content", "x"); // a status line to be emptied
    await page.fill("#note-content", "");
    await entryNamed(page, "Вторая").locator("p").click();
    assert.deepEqual(await editor(page), { id: 2, title: "Вторая", content: "два\nтри" });
    assert.deepEqual((await listEntries(page)).map((entry) => entry.active), [true, false]);
    assert.equal(await statusText(page), "");
    assert.notEqual(await page.evaluate(() => document.activeElement.id), "note-title");
    await page.clock.runFor(5000);
    await settle();
    assert.equal(service.requests.length, 1); // the list only
  });

  test("clicks on an entry's edge or its delete button do not open it", async (t) => {
    const { page } = await signedInPage(browser, t, [["Первая", "один"]]);
    page.on("dialog", (dialog) => dialog.dismiss());
    const entry = entryNamed(page, "Первая");
    await entry.click({ position: { x: 3, y: 3 } });
    await entry.locator("button").click();
    assert.equal((await editor(page)).id, null);
  });

  test("reopening the open note refills it from its typed values, an emptied title as Без названия", async (t) => {
    const { page } = await signedInPage(browser, t, [["Первая", "один"]]);
    await openEntry(page, "Первая");
    await page.fill("#note-title", "");
    await page.fill("#note-content", "один два");
    await openEntry(page, "Без названия");
    assert.deepEqual(await editor(page), { id: 1, title: "Без названия", content: "один два" });
  });

  test("a new note empties the editor, moves the focus to the body and leaves no entry active", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["Первая", "один"]]);
    await openEntry(page, "Первая");
    await page.click("button[title='Новая заметка']");
    assert.deepEqual(await editor(page), { id: null, title: "", content: "" });
    assert.equal(await page.evaluate(() => document.activeElement.id), "note-content");
    assert.deepEqual((await listEntries(page)).map((entry) => entry.active), [false]);
    await settle();
    assert.equal(service.requests.length, 1);
  });
});

describe("deleting", () => {
  const cases = [
    { name: "cancelled, sends nothing and keeps the entry", confirm: false, rule: null, remaining: ["Вторая", "Первая"], status: "" },
    { name: "confirmed, deletes the note and removes its entry", confirm: true, rule: null, remaining: ["Первая"], status: "" },
    { name: "refused, removes the entry all the same", confirm: true, rule: { status: 500, body: {} }, remaining: ["Первая"], status: "" },
    { name: "without a reply, keeps the entry and shows no network", confirm: true, rule: "drop", remaining: ["Вторая", "Первая"], status: "Нет сети" },
  ];
  for (const { name, confirm, rule, remaining, status } of cases) {
    test(`a note that is not open, ${name}`, async (t) => {
      const { page, service } = await signedInPage(browser, t, [["Первая", "один"], ["Вторая", "два"]]);
      if (rule) service.when("DELETE", /.*/, rule);
      await openEntry(page, "Первая");
      const questions = [];
      page.on("dialog", (dialog) => questions.push(dialog.message()) && (confirm ? dialog.accept() : dialog.dismiss()));
      await entryNamed(page, "Вторая").locator("button[title='Удалить'] i.fa-trash").click();
      await settle();
      await waitUntil(
        page,
        ([count, text]) =>
          document.querySelectorAll("#notes-list > div").length === count && document.getElementById("save-status").textContent === text,
        [remaining.length, status],
      );
      assert.deepEqual(questions, ["Точно удалить эту заметку?"]);
      const deletes = service.sent("DELETE");
      assert.deepEqual(deletes.map((request) => [request.path, request.headers["authorization"]]), confirm ? [["/notes/2", "Bearer stored-token"]] : []);
      assert.deepEqual((await listEntries(page)).map((entry) => entry.title), remaining);
      assert.deepEqual(await editor(page), { id: 1, title: "Первая", content: "один" });
      assert.equal(await statusText(page), status);
    });
  }

  test("the open note empties the editor when deleted", async (t) => {
    const { page } = await signedInPage(browser, t, [["Первая", "один"], ["Вторая", "два"]]);
    await openEntry(page, "Вторая");
    page.on("dialog", (dialog) => dialog.accept());
    await entryNamed(page, "Вторая").locator("button").click();
    await entryCount(page, 1);
    assert.deepEqual(await editor(page), { id: null, title: "", content: "" });
    assert.equal(await page.evaluate(() => document.activeElement.id), "note-content");
  });

  test("a note opened while its delete waits is still emptied from the editor when the reply comes", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["Первая", "один"], ["Вторая", "два"]]);
    service.when("DELETE", /.*/, "hold");
    page.on("dialog", (dialog) => dialog.accept());
    await entryNamed(page, "Вторая").locator("button").click();
    const deletion = await service.nextHeld("DELETE");
    await openEntry(page, "Вторая"); // every entry keeps working meanwhile
    assert.equal((await editor(page)).id, 2);
    await deletion.release();
    await entryCount(page, 1);
    assert.deepEqual(await editor(page), { id: null, title: "", content: "" });
  });
});
