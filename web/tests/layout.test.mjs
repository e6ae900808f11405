import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser } from "./browser.mjs";
import { ARTIFACT_DIR, openNotesPage, settle, waitUntil } from "./notes-page.mjs";
import { openEntry, signedInPage } from "./session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const NOTES = [
  ["Покупки", "молоко, хлеб, сыр"],
  ["План на неделю", "понедельник: отчёт\nвторник: встреча"],
  ["Пустая", ""],
];

const computed = (page, selector, properties, pseudo = null) =>
  page.$eval(
    selector,
    (element, [names, pseudoElement]) => {
      const style = getComputedStyle(element, pseudoElement);
      return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
    },
    [properties, pseudo],
  );

describe("styles and icons, all from the local origin", () => {
  test("the sign-in screen has the page's styles and its fields inherit the body's white text", async (t) => {
    const { page, context, offsite, served } = await openNotesPage(browser);
    t.after(() => context.close());
    assert.deepEqual(await computed(page, "body", ["background-color", "color", "font-family"]), {
      "background-color": "rgb(15, 23, 42)",
      color: "rgb(255, 255, 255)",
      "font-family": '"Segoe UI", sans-serif',
    });
    assert.deepEqual(await computed(page, "#username", ["color", "font-family", "border-top-style", "border-top-color", "background-color"]), {
      color: "rgb(255, 255, 255)",
      "font-family": '"Segoe UI", sans-serif',
      "border-top-style": "solid",
      "border-top-color": "rgb(51, 65, 85)",
      "background-color": "rgb(30, 41, 59)",
    });
    assert.equal((await computed(page, ".glass", ["backdrop-filter"]))["backdrop-filter"], "blur(10px)");
    assert.equal((await computed(page, "#app-screen", ["display"])).display, "none");
    await page.evaluate(() => document.fonts.ready);
    assert.equal(await page.evaluate(() => document.fonts.check('900 16px "Font Awesome 6 Free"')), true);
    assert.notEqual((await computed(page, "h1 i.fa-book", ["content"], "::before")).content, "none");
    assert.deepEqual(offsite, []);
    assert.deepEqual(served.filter((file) => file.status !== 200), []);
  });

  test("list entries and status-line icons set at run time are styled; nothing leaves for another host", async (t) => {
    const { page, offsite, served } = await signedInPage(browser, t, NOTES);
    await openEntry(page, "Покупки");
    const [active, inactive] = ["#notes-list > div:nth-child(3)", "#notes-list > div:nth-child(1)"];
    assert.equal((await computed(page, active, ["background-color"]))["background-color"], "rgb(51, 65, 85)");
    assert.match((await computed(page, active, ["box-shadow"]))["box-shadow"], /rgb\(59, 130, 246\)/);
    assert.equal((await computed(page, inactive, ["background-color"]))["background-color"], "rgb(30, 41, 59)");
    const deleteButton = `${inactive} button`;
    assert.equal((await computed(page, deleteButton, ["opacity"])).opacity, "0");
    await page.hover(inactive);
    await waitUntil(page, (selector) => getComputedStyle(document.querySelector(selector)).opacity === "1", deleteButton);
    await page.fill("#note-content", "молоко");
    assert.equal((await computed(page, "#save-status i", ["animation-name"]))["animation-name"], "fa-spin");
    await page.clock.runFor(1000);
    await waitUntil(page, () => document.querySelector("#save-status i.fa-check") !== null);
    assert.equal((await computed(page, "#save-status i", ["color"])).color, "rgb(16, 185, 129)");
    for (const icon of ["fa-sign-out-alt", "fa-pen-to-square", "fa-trash", "fa-check"]) {
      assert.notEqual((await computed(page, `i.${icon}`, ["content"], "::before")).content, "none", icon);
    }
    await page.evaluate(() => document.fonts.ready);
    const fontFiles = served.filter((file) => file.path.includes("/webfonts/"));
    assert.ok(fontFiles.length > 0 && fontFiles.every((file) => file.status === 200), JSON.stringify(fontFiles));
    assert.deepEqual(offsite, []);
  });
});

test("the notes screen stands side by side from 768 px on and stacks below", async (t) => {
  const { page } = await signedInPage(browser, t, NOTES);
  const boxes = () =>
    page.evaluate(() => {
      const box = (element) => {
        const { x, y, width, height } = element.getBoundingClientRect();
        return { x, y, width, height };
      };
      const [sidebar, pane] = document.getElementById("app-screen").children;
      return { sidebar: box(sidebar), pane: box(pane) };
    });
  const cases = [
    { width: 800, sidebar: { x: 0, y: 0, width: 320, height: 600 }, pane: { x: 320, y: 0 } },
    { width: 767, sidebar: { x: 0, y: 0, width: 767, height: 200 }, pane: { x: 0, y: 200 } },
    { width: 768, sidebar: { x: 0, y: 0, width: 320, height: 600 }, pane: { x: 320, y: 0 } },
  ];
  for (const { width, sidebar, pane } of cases) {
    await page.setViewportSize({ width, height: 600 });
    const shown = await boxes();
    assert.deepEqual(shown.sidebar, sidebar, `sidebar at ${width}`);
    assert.deepEqual({ x: shown.pane.x, y: shown.pane.y }, pane, `editor pane at ${width}`);
  }
});

describe("screenshots of each screen, for a look by eye", () => {
  mkdirSync(ARTIFACT_DIR, { recursive: true });
  for (const viewport of [{ width: 800, height: 600 }, { width: 480, height: 800 }]) {
    const size = `${viewport.width}x${viewport.height}`;
    test(`at ${size}`, async (t) => {
      const signIn = await openNotesPage(browser, { viewport });
      t.after(() => signIn.context.close());
      await signIn.page.fill("#username", "anna");
      await signIn.page.click("text=Войти");
      await waitUntil(signIn.page, () => document.getElementById("auth-error").textContent !== "");
      await signIn.page.evaluate(() => document.fonts.ready);
      await signIn.page.screenshot({ path: join(ARTIFACT_DIR, `sign-in-${size}.png`) });

      const { page } = await signedInPage(browser, t, NOTES, { viewport });
      await openEntry(page, "План на неделю");
      await page.fill("#note-content", "понедельник: отчёт\nвторник: встреча\nсреда: ");
      await page.evaluate(() => document.fonts.ready);
      await settle(100);
      await page.screenshot({ path: join(ARTIFACT_DIR, `notes-${size}.png`) });
      assert.ok(existsSync(join(ARTIFACT_DIR, `notes-${size}.png`)));
    });
  }
});
