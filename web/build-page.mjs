// Writes the page's generated and third-party files into src/: the Tailwind sheet, the Font Awesome
// sheet with its web fonts, and the manifest icon. Run after changing classes in the page:
//   node web/build-page.mjs
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { encodePng } from "./png.mjs";

const require = createRequire(import.meta.url);
const webDir = dirname(fileURLToPath(import.meta.url));
export const srcDir = join(webDir, "..", "src");
export const styleSheetPath = join(srcDir, "vendor", "tailwind.css");
const fontAwesomePackage = dirname(require.resolve("@fortawesome/fontawesome-free/package.json"));

export function buildStyleSheet(outputPath) {
  execFileSync(
    process.execPath,
    [
      require.resolve("tailwindcss/lib/cli.js"),
      "--config", join(webDir, "tailwind.config.js"),
      "--input", join(webDir, "tailwind.input.css"),
      "--output", outputPath,
      "--minify",
    ],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
}

// Font Awesome's all-styles sheet names its fonts as ../webfonts/<file>; the same layout is kept.
export function fontAwesomeFontsOf(sheet) {
  return [...new Set([...sheet.matchAll(/url\(\.\.\/webfonts\/([^)?#]+)/g)].map((match) => match[1]))];
}

function copyFontAwesome() {
  const target = join(srcDir, "vendor", "fontawesome");
  mkdirSync(join(target, "css"), { recursive: true });
  mkdirSync(join(target, "webfonts"), { recursive: true });
  copyFileSync(join(fontAwesomePackage, "css", "all.min.css"), join(target, "css", "all.min.css"));
  copyFileSync(join(fontAwesomePackage, "LICENSE.txt"), join(target, "LICENSE.txt"));
  const sheet = readFileSync(join(target, "css", "all.min.css"), "utf8");
  for (const font of fontAwesomeFontsOf(sheet)) {
    copyFileSync(join(fontAwesomePackage, "webfonts", font), join(target, "webfonts", font));
  }
}

// The manifest icon: a note sheet with a folded corner and three lines on the page's dark blue.
export function drawIcon(size = 512) {
  const rgba = Buffer.alloc(size * size * 4);
  const background = [15, 23, 42];
  const paper = [226, 232, 240];
  const accent = [59, 130, 246];
  const inRoundedSquare = (x, y) => {
    const r = 96;
    const cx = Math.min(Math.max(x, r), size - r);
    const cy = Math.min(Math.max(y, r), size - r);
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
  };
  const colourAt = (x, y) => {
    if (!inRoundedSquare(x, y)) return null;
    const inSheet = x >= 136 && x <= 376 && y >= 96 && y <= 416 && x - 316 <= y - 96 + 0;
    if (!inSheet) return background;
    if (x - 316 > y - 96 - 60 && x >= 316 && y <= 156) return accent;
    for (const line of [200, 256, 312]) {
      if (y >= line && y < line + 20 && x >= 176 && x <= (line === 312 ? 280 : 336)) return accent;
    }
    return paper;
  };
  // 4x4 samples per pixel give smooth edges.
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < 4; sy++) {
        for (let sx = 0; sx < 4; sx++) {
          const colour = colourAt(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          if (!colour) continue;
          for (let c = 0; c < 3; c++) sum[c] += colour[c];
          sum[3] += 1;
        }
      }
      const offset = (y * size + x) * 4;
      for (let c = 0; c < 3; c++) rgba[offset + c] = sum[3] ? Math.round(sum[c] / sum[3]) : 0;
      rgba[offset + 3] = Math.round((sum[3] / 16) * 255);
    }
  }
  return encodePng(size, size, rgba);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  mkdirSync(dirname(styleSheetPath), { recursive: true });
  buildStyleSheet(styleSheetPath);
  copyFontAwesome();
  writeFileSync(join(srcDir, "icon-512.png"), drawIcon());
}
