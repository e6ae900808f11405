// The page's generated and third-party files in src/ are what their generators and pinned packages
// make, so that a change of classes or versions cannot ship a stale copy.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { buildStyleSheet, drawIcon, fontAwesomeFontsOf, srcDir, styleSheetPath } from "../build-page.mjs";

const require = createRequire(import.meta.url);
const fontAwesomePackage = dirname(require.resolve("@fortawesome/fontawesome-free/package.json"));
const fontAwesomeDir = join(srcDir, "vendor", "fontawesome");

test("the committed Tailwind sheet is the one the generator makes from the page", (t) => {
  const scratch = mkdtempSync(join(tmpdir(), "zav-sheet-"));
  t.after(() => rmSync(scratch, { recursive: true, force: true }));
  const fresh = join(scratch, "tailwind.css");
  buildStyleSheet(fresh);
  assert.ok(
    readFileSync(fresh).equals(readFileSync(styleSheetPath)),
    "src/vendor/tailwind.css is stale: run `node web/build-page.mjs` and commit it",
  );
});

test("the Font Awesome sheet and every font it refers to are the pinned package's files", () => {
  const sheet = readFileSync(join(fontAwesomeDir, "css", "all.min.css"));
  assert.ok(sheet.equals(readFileSync(join(fontAwesomePackage, "css", "all.min.css"))));
  const fonts = fontAwesomeFontsOf(sheet.toString());
  assert.ok(fonts.includes("fa-solid-900.woff2"), "the solid style's font is referred to");
  assert.deepEqual(readdirSync(join(fontAwesomeDir, "webfonts")).sort(), [...fonts].sort());
  for (const font of fonts) {
    assert.ok(readFileSync(join(fontAwesomeDir, "webfonts", font)).equals(readFileSync(join(fontAwesomePackage, "webfonts", font))), font);
  }
});

test("the manifest lists its members in order and names a 512x512 PNG icon of the bundle", () => {
  const manifest = JSON.parse(readFileSync(join(srcDir, "manifest.json"), "utf8"));
  assert.deepEqual(Object.keys(manifest), ["name", "short_name", "start_url", "display", "background_color", "theme_color", "icons"]);
  assert.deepEqual(manifest.icons.map(({ sizes, type }) => ({ sizes, type })), [{ sizes: "512x512", type: "image/png" }]);
  const icon = readFileSync(join(srcDir, manifest.icons[0].src));
  assert.equal(icon.subarray(1, 4).toString(), "PNG");
  assert.deepEqual([icon.readUInt32BE(16), icon.readUInt32BE(20)], [512, 512]);
  assert.ok(icon.equals(drawIcon()), "the icon is stale: run `node web/build-page.mjs`");
});

test("app.js holds the API_URL line that a release build rewrites, exactly once", () => {
  const lines = readFileSync(join(srcDir, "app.js"), "utf8").split("\n");
  const apiLines = lines.filter((line) => line.includes("API_URL ="));
  assert.deepEqual(apiLines, ['const API_URL = "http://127.0.0.1:8765/api/notes_backend";']);
});
