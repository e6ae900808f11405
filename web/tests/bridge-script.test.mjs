// The bridge script and the global page API scripts in Chromium, over a stand-in for WebKit's
// message channel that records each message and answers as the test says.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { launchBrowser } from "./browser.mjs";

const read = (name) => readFileSync(`shell/scripts/${name}.js`, "utf8");
const KEY = "rS4{N&<.0(kZ/Jk2$8>F";
const ORIGIN = "http://zavadavodeda.localhost";

// Answers are queued by the test: an object, or "nothing" for a call the host dropped.
const CHANNEL_STAND_IN = `
  window.__sent = [];
  window.__answers = [];
  window.webkit = { messageHandlers: { shellBridge: { postMessage(text) {
    window.__sent.push(JSON.parse(text));
    const answer = window.__answers.shift();
    return Promise.resolve(answer === "nothing" ? undefined : answer);
  } } } };
`;

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.route(`${ORIGIN}/**`, (route) =>
    route.fulfill({ status: 200, contentType: "text/html", body: "<!DOCTYPE html><p>page</p>" }),
  );
  for (const script of [
    CHANNEL_STAND_IN,
    read("bridge").replace("@BRIDGE_KEY@", KEY),
    read("page_api"),
    read("opener_api"),
  ]) {
    await page.addInitScript(script);
  }
  await page.goto(`${ORIGIN}/`);
});
after(() => browser.close());

const outcome = (expression, answers) =>
  page.evaluate(
    async ([source, queued]) => {
      window.__sent = [];
      window.__answers = queued;
      const promise = eval(source);
      const result = await Promise.race([
        promise.then((value) => ({ resolved: value }), (value) => ({ rejected: value })),
        new Promise((resolve) => setTimeout(() => resolve("pending"), 300)),
      ]);
      return { result, sent: window.__sent };
    },
    [expression, answers],
  );

test("calls carry the key and settle with the host's answer, or never when it sends none", async () => {
  const cases = [
    [`__SHELL__.invoke("greet", { name: "World" })`, [{ ok: true, value: "Hello" }],
      { resolved: "Hello" }, [{ cmd: "greet", key: KEY, args: { name: "World" } }]],
    [`__SHELL__.invoke("plugin:window|set_title", {})`, [{ ok: false, value: "Command plugin:window|set_title not allowed by ACL" }],
      { rejected: "Command plugin:window|set_title not allowed by ACL" },
      [{ cmd: "plugin:window|set_title", key: KEY, args: {} }]],
    [`__SHELL__.invoke("greet", { name: "x" })`, ["nothing"], "pending",
      [{ cmd: "greet", key: KEY, args: { name: "x" } }]],
    [`__SHELL__.invoke("greet", new Uint8Array([1, 2, 255]))`, [{ ok: true, value: null }],
      { resolved: null }, [{ cmd: "greet", key: KEY, bytes: [1, 2, 255] }]],
    [`__SHELL__.window.innerSize()`, [{ ok: true, value: { width: 800, height: 600 } }],
      { resolved: { width: 800, height: 600 } }, [{ cmd: "plugin:window|inner_size", key: KEY, args: {} }]],
    [`__SHELL__.opener.revealItemInDir("/tmp/a")`, [{ ok: true, value: null }], { resolved: null },
      [{ cmd: "plugin:opener|reveal_item_in_dir", key: KEY, args: { paths: ["/tmp/a"] } }]],
    [`__SHELL__.opener.openUrl("https://example.com/")`, [{ ok: true, value: null }], { resolved: null },
      [{ cmd: "plugin:opener|open_url", key: KEY, args: { url: "https://example.com/" } }]],
    [`__SHELL__.opener.openPath("/tmp", "gedit")`, [{ ok: true, value: null }], { resolved: null },
      [{ cmd: "plugin:opener|open_path", key: KEY, args: { path: "/tmp", with: "gedit" } }]],
  ];
  for (const [expression, answers, result, sent] of cases) {
    assert.deepEqual(await outcome(expression, answers), { result, sent }, expression);
  }
});

test("the bridge and the page API cannot be replaced by page scripts", async () => {
  const replaced = await page.evaluate(() => {
    const before = [window.__SHELL_IPC__, window.__SHELL__];
    try { window.__SHELL_IPC__ = null; window.__SHELL__ = null; } catch {}
    return before[0] === window.__SHELL_IPC__ && before[1] === window.__SHELL__;
  });
  assert.equal(replaced, true);
  assert.equal(await page.evaluate(() => JSON.stringify(window.__SHELL_IPC__)).then((t) => t.includes(KEY)), false);
});

test("events from the host reach the listener until it is removed", async () => {
  const heard = await page.evaluate(async () => {
    const got = [];
    window.__answers = [{ ok: true, value: 41 }, { ok: true, value: null }];
    const stop = await __SHELL__.event.listen("ping", (event) => got.push(event.payload));
    const handler = window.__sent.at(-1).args.handler;
    __SHELL__.event.dispatch(handler, { event: "ping", id: 41, payload: 1 });
    await stop();
    __SHELL__.event.dispatch(handler, { event: "ping", id: 41, payload: 2 });
    return { got, unlisten: window.__sent.at(-1) };
  });
  assert.deepEqual(heard.got, [1]);
  assert.deepEqual(heard.unlisten.args, { event: "ping", eventId: 41 });
});
