// Time from an input event in a stored note to the next frame, in Chromium, with 1,000 and 10,000
// notes in the list (each input rebuilds the whole list). The baseline is the same input in a new
// note, which rebuilds nothing. Frame-rate limits are off so that a frame follows as soon as the
// work allows, not at the next 60 Hz tick. Beside the wall time it prints the renderer main
// thread's CPU time per input, which other processes on the machine inflate much less.
//   node bench/page-render.mjs [samples]
import { loadavg } from "node:os";
import { launchBrowser } from "../web/tests/browser.mjs";
import { openNotesPage, waitUntil } from "../web/tests/notes-page.mjs";

const SAMPLES = Number(process.argv[2] ?? 60);
const WARMUP = 10;
const CASES = [
  { notes: 1_000, goalMs: 8 },
  { notes: 10_000, goalMs: 50 },
];

// Runs in the page: each sample sets the body's value, dispatches an input event and waits for the
// next frame to be produced (a task posted from requestAnimationFrame runs after that frame's style,
// layout and paint).
function measureInputToFrame([samples, warmup]) {
  const body = document.getElementById("note-content");
  const nextFrame = () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      }),
    );
  return (async () => {
    const times = [];
    for (let i = 0; i < samples + warmup; i++) {
      await nextFrame();
      const start = performance.now();
      body.value = `заметка ${i} `.repeat(1 + (i % 5));
      body.dispatchEvent(new Event("input", { bubbles: true }));
      await nextFrame();
      if (i >= warmup) times.push(performance.now() - start);
    }
    return times;
  })();
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Wall-clock medians and the main thread's CPU time per input over one run of samples.
async function measure(page, cdp) {
  const threadTime = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((metric) => metric.name === "ThreadTime").value;
  const before = await threadTime();
  const times = await page.evaluate(measureInputToFrame, [SAMPLES, WARMUP]);
  const cpuMs = ((await threadTime()) - before) * 1000 / (SAMPLES + WARMUP);
  return { wallMs: median(times), cpuMs };
}

const browser = await launchBrowser({ args: ["--disable-gpu-vsync", "--disable-frame-rate-limit"] });
try {
  console.log(`Chromium ${browser.version()}, ${SAMPLES} samples per row; load average at start ${loadavg()[0].toFixed(2)}`);
  console.log("notes   stored note: median (cpu)   new note baseline: median (cpu)   ratio   goal");
  for (const { notes, goalMs } of CASES) {
    const list = Array.from({ length: notes }, (_, i) => [`Заметка ${i}`, `Текст заметки номер ${i}\nвторая строка`]);
    const { page, context } = await openNotesPage(browser, { token: "stored-token", notes: list, clock: false });
    await waitUntil(page, (count) => document.querySelectorAll("#notes-list > div").length === count, notes);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    await page.evaluate((id) => openNote(id), notes); // the newest note, first in the list
    const stored = await measure(page, cdp);
    await page.evaluate(() => createNewNote());
    const baseline = await measure(page, cdp);
    const ms = ({ wallMs, cpuMs }) => `${wallMs.toFixed(1).padStart(8)} ms (${cpuMs.toFixed(1).padStart(6)})`;
    console.log(
      `${String(notes).padEnd(7)} ${ms(stored).padStart(27)} ${ms(baseline).padStart(32)} ` +
        `${(stored.wallMs / baseline.wallMs).toFixed(1).padStart(6)}x   < ${goalMs} ms: ${stored.wallMs < goalMs ? "met" : "missed"}`,
    );
    await context.close();
  }
} finally {
  await browser.close();
}
