import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser } from "./browser.mjs";
import { editor, eventually, listEntries, settle, statusText, waitUntil } from "./notes-page.mjs";
import { entryNamed, openEntry, signedInPage, waitForStatus } from "./session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const updates = (service) => service.sent("PUT", /^\/notes\/\d+$/);
const creates = (service) => service.sent("POST", /^\/notes$/);
const bodies = (requests) => requests.map((request) => ({ path: request.path, ...request.json() }));

describe("autosave timing and status line", () => {
  test("typing sends nothing until 1000 ms after the last input, then the full note once", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["Список", "молоко"]]);
    await openEntry(page, "Список");
    for (const text of ["молоко, хлеб", "молоко, хлеб, сыр", "молоко, хлеб, сыр, чай"]) {
      await page.fill("#note-content", text);
      await page.clock.runFor(900);
    }
    await settle();
    assert.equal(updates(service).length, 0);
    // Each input updates the list entry at once, before anything is sent.
    assert.equal((await listEntries(page))[0].preview, "молоко, хлеб, сыр, чай");
    await page.clock.runFor(100);
    await waitForStatus(page, " Сохранено");
    assert.deepEqual(bodies(updates(service)), [{ path: "/notes/1", title: "Список", content: "молоко, хлеб, сыр, чай" }]);
    assert.equal(service.requests.at(-1).headers["authorization"], "Bearer stored-token");
    assert.equal(service.requests.at(-1).headers["content-type"], "application/json");
  });

  const outcomes = [
    { name: "2xx with JSON", reply: { status: 200, body: { ok: true } }, shown: " Сохранено", icon: "fa-solid fa-check text-emerald-500", after2s: "" },
    { name: "refused", reply: { status: 500, body: { detail: "x" } }, shown: "Ошибка!", icon: null, after2s: "Ошибка!" },
    { name: "2xx without JSON", reply: { status: 200, body: "" }, shown: "Нет сети", icon: null, after2s: "Нет сети" },
    { name: "no reply", reply: "drop", shown: "Нет сети", icon: null, after2s: "Нет сети" },
  ];
  for (const { name, reply, shown, icon, after2s } of outcomes) {
    test(`status line for a save answered ${name}`, async (t) => {
      const { page, service } = await signedInPage(browser, t, [["Заметка", "текст"]]);
      service.when("PUT", /.*/, reply);
      await openEntry(page, "Заметка");
      await page.fill("#note-title", "Заметка 2");
      assert.equal(await statusText(page), " Сохранение...");
      assert.equal(await page.getAttribute("#save-status i", "class"), "fa-solid fa-spinner fa-spin");
      await page.clock.runFor(1000);
      await waitForStatus(page, shown);
      assert.equal(await page.$eval("#save-status", (s) => s.querySelector("i")?.className ?? null), icon);
      await page.clock.runFor(2000);
      assert.equal(await statusText(page), after2s);
    });
  }

  test("the first save's 2000 ms timer empties the second save's display early", async (t) => {
    const { page } = await signedInPage(browser, t, [["Заметка", ""]]);
    await openEntry(page, "Заметка");
    await page.fill("#note-content", "один");
    await page.clock.runFor(1000);
    await waitForStatus(page, " Сохранено");
    await page.clock.runFor(500);
    await page.fill("#note-content", "два");
    await page.clock.runFor(1000);
    await waitForStatus(page, " Сохранено");
    await page.clock.runFor(500); // 2000 ms after the first reply
    assert.equal(await statusText(page), "");
  });

  const titles = [
    { name: "an empty title is sent as Без названия while the field stays empty", title: "", content: "x", sent: "Без названия", listed: "Без названия" },
    { name: "a title of spaces is sent unchanged", title: "   ", content: "x", sent: "   ", listed: "   " },
    { name: "emptying both fields updates the note instead of deleting it", title: "", content: "", sent: "Без названия", listed: "Без названия" },
  ];
  for (const { name, title, content, sent, listed } of titles) {
    test(name, async (t) => {
      const { page, service } = await signedInPage(browser, t, [["Старое", "старый текст"]]);
      await openEntry(page, "Старое");
      await page.fill("#note-title", title);
      await page.fill("#note-content", content);
      assert.equal((await listEntries(page))[0].title, listed);
      await page.clock.runFor(1000);
      await waitForStatus(page, " Сохранено");
      assert.deepEqual(bodies(updates(service)), [{ path: "/notes/1", title: sent, content }]);
      assert.equal(await page.inputValue("#note-title"), title);
      assert.equal(service.sent("DELETE").length, 0);
    });
  }
});

describe("new notes", () => {
  test("a new note with both fields empty is never created", async (t) => {
    const { page, service } = await signedInPage(browser, t);
    await page.fill("#note-title", "x");
    await page.fill("#note-title", "");
    assert.equal(await statusText(page), " Сохранение...");
    await page.clock.runFor(1000);
    await waitForStatus(page, "");
    await settle();
    assert.equal(creates(service).length, 0);
  });

  test("the first save creates the note, whose entry stands first and active with the service's title", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["Старая", ""]]);
    service.when("POST", /^\/notes$/, "hold");
    await page.click("button[title='Новая заметка']");
    await page.fill("#note-title", "моя");
    await page.fill("#note-content", "новый текст");
    await page.clock.runFor(1000);
    const create = await service.nextHeld("POST");
    assert.deepEqual(create.json(), { title: "моя", content: "новый текст" });
    assert.equal((await listEntries(page)).length, 1, "no entry before the create reply");
    await create.respond(201, { id: 42, title: "Моя (сервер)", content: "новый текст", owner: 7 });
    await waitForStatus(page, " Сохранено");
    assert.deepEqual(await listEntries(page), [
      { title: "Моя (сервер)", preview: "новый текст", active: true },
      { title: "Старая", preview: "...", active: false },
    ]);
    assert.deepEqual(await editor(page), { id: 42, title: "моя", content: "новый текст" });
    assert.equal(await page.evaluate(() => allNotes[0].owner), 7);
  });

  test("a new note's saves during its create wait for the reply and become one update of the created note", async (t) => {
    const { page, service } = await signedInPage(browser, t);
    service.when("POST", /^\/notes$/, "hold");
    await page.fill("#note-content", "раз");
    await page.clock.runFor(1000);
    const create = await service.nextHeld("POST");
    for (const text of ["раз два", "раз два три"]) {
      await page.fill("#note-content", text);
      await page.clock.runFor(1000);
    }
    await settle();
    assert.equal(service.requests.length, 2, "nothing is sent while the create waits"); // list + create
    await create.release();
    await waitUntil(page, () => document.getElementById("save-status").textContent === " Сохранено" && currentNoteId === 1);
    await eventually(() => updates(service).length > 0);
    await settle();
    assert.deepEqual(bodies(updates(service)), [{ path: "/notes/1", title: "Без названия", content: "раз два три" }]);
    assert.deepEqual(service.notes, [{ id: 1, title: "Без названия", content: "раз два три" }]);
  });

  test("a create refused while a later save waits leaves that save to create the note", async (t) => {
    const { page, service } = await signedInPage(browser, t);
    service.when("POST", /^\/notes$/, "hold", 1);
    await page.fill("#note-content", "a");
    await page.clock.runFor(1000);
    const create = await service.nextHeld("POST");
    await page.fill("#note-content", "ab");
    await page.clock.runFor(1000);
    await create.respond(500, { detail: "down" });
    await waitUntil(page, () => currentNoteId === 1);
    assert.deepEqual(service.notes, [{ id: 1, title: "Без названия", content: "ab" }]);
    assert.equal(creates(service).length, 2);
  });
});

describe("saves never overlap for one note", () => {
  test("saves that come due while an update waits go out after its reply, newest only", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["Н", "0"]]);
    service.when("PUT", /.*/, "hold", 1);
    await openEntry(page, "Н");
    await page.fill("#note-content", "1");
    await page.clock.runFor(1000);
    const first = await service.nextHeld("PUT");
    for (const text of ["2", "3"]) {
      await page.fill("#note-content", text);
      await page.clock.runFor(1000);
    }
    await settle();
    assert.equal(updates(service).length, 1);
    await first.release();
    await eventually(() => updates(service).length > 1);
    await settle();
    assert.deepEqual(updates(service).map((request) => request.json().content), ["1", "3"]);
    assert.equal(service.notes[0].content, "3");
  });
});

describe("a waiting save when the editor changes note", () => {
  const switches = [
    { name: "another note is opened", act: (page) => openEntry(page, "Б"), editorId: 2 },
    { name: "a new note is started", act: (page) => page.click("button[title='Новая заметка']"), editorId: null },
    { name: "the user signs out", act: (page) => page.click("#app-screen button:has(.fa-sign-out-alt)"), editorId: 1 },
  ];
  for (const { name, act, editorId } of switches) {
    test(`goes out at once for the note it was typed in when ${name}`, async (t) => {
      const { page, service } = await signedInPage(browser, t, [["А", "текст А"], ["Б", "текст Б"]]);
      await openEntry(page, "А");
      await page.fill("#note-content", "правка А");
      await act(page);
      await eventually(() => updates(service).length > 0);
      assert.deepEqual(bodies(updates(service)), [{ path: "/notes/1", title: "А", content: "правка А" }]);
      assert.equal(updates(service)[0].headers["authorization"], "Bearer stored-token");
      assert.equal((await editor(page)).id, editorId);
      await page.clock.runFor(5000);
      await settle();
      assert.equal(updates(service).length, 1, "the old timer sends nothing more");
      assert.deepEqual(service.notes.map((note) => note.content), ["правка А", "текст Б"]);
    });
  }

  test("is dropped with the open note when that note is deleted", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["А", "текст А"], ["Б", "текст Б"]]);
    service.when("DELETE", /.*/, "hold");
    await openEntry(page, "А");
    await page.fill("#note-content", "правка А");
    page.once("dialog", (dialog) => dialog.accept());
    await entryNamed(page, "А").locator("button").click();
    const deletion = await service.nextHeld("DELETE");
    await page.clock.runFor(3000); // the old timer would have fired while the delete waits
    await page.fill("#note-content", "ещё правка"); // typing on while the delete waits
    await page.clock.runFor(3000);
    await deletion.release();
    await waitUntil(page, () => document.querySelectorAll("#notes-list > div").length === 1);
    await page.clock.runFor(3000);
    await settle();
    assert.equal(service.sent("PUT").length + creates(service).length, 0);
    assert.deepEqual(await editor(page), { id: null, title: "", content: "" });
    assert.deepEqual(service.notes.map((note) => note.title), ["Б"]);
  });

  test("of a new note creates that note, and a late create reply leaves the editor on the note shown", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["Б", "текст Б"]]);
    service.when("POST", /^\/notes$/, "hold", 1);
    await page.fill("#note-content", "первая новая");
    await page.click("button[title='Новая заметка']"); // sends the create now
    const create = await service.nextHeld("POST");
    await page.fill("#note-content", "вторая новая");
    await page.clock.runFor(1000); // the second new note's own create
    await waitUntil(page, () => currentNoteId !== null);
    const secondId = (await editor(page)).id;
    await create.release(); // the first note's reply comes last
    await settle();
    assert.deepEqual(await editor(page), { id: secondId, title: "", content: "вторая новая" });
    const entries = await listEntries(page);
    assert.deepEqual(entries.map((entry) => [entry.preview, entry.active]), [["вторая новая", true], ["текст Б", false]]);
    assert.deepEqual(service.notes.map((note) => note.content).sort(), ["вторая новая", "первая новая", "текст Б"]);
  });

  test("a reply for a note left behind does not touch the status line of the note shown", async (t) => {
    const { page, service } = await signedInPage(browser, t, [["А", ""], ["Б", ""]]);
    service.when("PUT", /^\/notes\/1$/, "hold");
    await openEntry(page, "А");
    await page.fill("#note-content", "правка А");
    await openEntry(page, "Б");
    const leftBehind = await service.nextHeld("PUT");
    await page.fill("#note-content", "правка Б");
    assert.equal(await statusText(page), " Сохранение...");
    await leftBehind.respond(500, {});
    await settle();
    assert.equal(await statusText(page), " Сохранение...");
  });
});

describe("flushPendingSaves", () => {
  test("sends the waiting save at once and resolves only when every save has settled", async (t) => {
    const { page, service } = await signedInPage(browser, t);
    service.when("POST", /^\/notes$/, "hold");
    await page.fill("#note-content", "раз");
    await page.clock.runFor(1000);
    const create = await service.nextHeld("POST");
    await page.fill("#note-content", "раз два");
    await page.evaluate(() => {
      window.flushed = false;
      flushPendingSaves().then(() => (window.flushed = true));
    });
    await settle();
    assert.equal(await page.evaluate(() => window.flushed), false);
    await create.release(); // the queued save then goes out as an update
    await waitUntil(page, () => window.flushed);
    assert.deepEqual(service.notes, [{ id: 1, title: "Без названия", content: "раз два" }]);
  });

  test("resolves at once when nothing is waiting", async (t) => {
    const { page, service } = await signedInPage(browser, t);
    await page.evaluate(() => flushPendingSaves());
    assert.equal(service.requests.length, 1); // the list only
  });
});
