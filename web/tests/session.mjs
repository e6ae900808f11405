// Shared steps of the page tests: a signed-in page with a given list, and the editor actions.
import { openNotesPage, waitUntil } from "./notes-page.mjs";

export async function signedInPage(browser, t, notes = [], options = {}) {
  const opened = await openNotesPage(browser, { token: "stored-token", notes, ...options });
  t.after(() => opened.context.close());
  await waitUntil(opened.page, (count) => document.querySelectorAll("#notes-list > div").length === count, notes.length);
  return opened;
}

export const entryNamed = (page, title) =>
  page.locator("#notes-list > div").filter({ has: page.locator("h4").getByText(title, { exact: true }) });

export const openEntry = (page, title) => entryNamed(page, title).locator("h4").click();

export const waitForStatus = (page, text) =>
  waitUntil(page, (expected) => document.getElementById("save-status").textContent === expected, text);
