// Opens the notes page in a fresh browser context: the page is served from src/ under its real
// origin by request interception, the notes service is a FakeNotesService, and every other request
// is refused and recorded.
import { readFile } from "node:fs/promises";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { FakeNotesService, SERVICE_ORIGIN } from "./fake-notes-service.mjs";

export const PAGE_ORIGIN = "http://zavadavodeda.localhost";
export const SRC_DIR = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "src");
export const ARTIFACT_DIR =
  process.env.ZAV_ARTIFACT_DIR ?? join(dirname(fileURLToPath(import.meta.url)), "..", "..", "artifacts", "page");

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
};

async function serveSource(route, served) {
  const { pathname } = new URL(route.request().url());
  const relative = normalize(decodeURIComponent(pathname === "/" ? "/index.html" : pathname));
  try {
    if (relative.includes("..")) throw new Error("outside src");
    const body = await readFile(join(SRC_DIR, relative));
    served.push({ path: pathname, status: 200 });
    await route.fulfill({ status: 200, headers: { "content-type": CONTENT_TYPES[extname(relative)] }, body });
  } catch {
    served.push({ path: pathname, status: 404 });
    await route.fulfill({ status: 404, body: "" });
  }
}

export async function openNotesPage(browser, { token, notes = [], viewport = { width: 800, height: 600 }, clock = true } = {}) {
  const context = await browser.newContext({ viewport });
  const service = new FakeNotesService(PAGE_ORIGIN);
  for (const [title, content] of notes) service.addNote(title, content);
  const offsite = [];
  const served = [];
  // Routes registered later take precedence: the catch-all only sees what the others do not match.
  await context.route(
    () => true,
    (route) => {
      offsite.push(route.request().url());
      return route.abort("blockedbyclient");
    },
  );
  await context.route(`${SERVICE_ORIGIN}/**`, (route) => service.handle(route));
  await context.route(`${PAGE_ORIGIN}/**`, (route) => serveSource(route, served));
  const page = await context.newPage();
  if (clock) {
    // Paused: page timers fire only when a test moves the clock on.
    await page.clock.install({ time: new Date("2026-01-01T10:00:00Z") });
    await page.clock.pauseAt(new Date("2026-01-01T10:00:01Z"));
  }
  if (token !== undefined) {
    await page.goto(`${PAGE_ORIGIN}/manifest.json`);
    await page.evaluate((value) => localStorage.setItem("token", value), token);
  }
  await page.goto(`${PAGE_ORIGIN}/`);
  return { page, context, service, offsite, served };
}

// Gives in-flight requests and replies time to arrive, for checks that something did not happen.
export function settle(ms = 150) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Waits until a check on the test's side (the fake service's records, say) holds.
export async function eventually(check, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${check}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export async function waitUntil(page, predicate, arg) {
  await page.waitForFunction(predicate, arg, { polling: 20, timeout: 5000 });
}

export const statusText = (page) => page.textContent("#save-status");

export const listEntries = (page) =>
  page.$$eval("#notes-list > div", (entries) =>
    entries.map((entry) => ({
      title: entry.querySelector("h4").textContent,
      preview: entry.querySelector("p").textContent,
      active: entry.classList.contains("ring-2"),
    })),
  );

export const editor = (page) =>
  page.evaluate(() => ({
    id: currentNoteId,
    title: document.getElementById("note-title").value,
    content: document.getElementById("note-content").value,
  }));
