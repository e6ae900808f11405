// The link interception script in Chromium, with a recording stand-in for the command bridge: which
// clicks become an open_url call, and which are left to the browser.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { launchBrowser } from "./browser.mjs";

const SCRIPT = readFileSync("shell/scripts/link_interception.js", "utf8");
const ORIGIN = "http://zavadavodeda.localhost";

// Records every call and rejects it, as a host refusal would: the script must ignore both.
const BRIDGE_STAND_IN = `
  window.__calls = [];
  window.__SHELL_IPC__ = {
    invoke(command, args) {
      window.__calls.push([command, args]);
      return Promise.reject("refused by the stand-in");
    },
  };
`;

const DOCUMENT = `<!DOCTYPE html><html><body>
  <a id="blank" href="https://example.com/x?q=1" target="_blank">blank</a>
  <a id="plain" href="#section">plain</a>
  <a id="icon" href="https://example.com/icon" target="_blank"><span id="inner">icon</span></a>
  <a id="ftp" href="ftp://example.com/file" target="_blank">ftp</a>
  <a id="file" href="file:///etc/hostname" target="_blank">file</a>
  <a id="mail" href="mailto:someone@example.com" target="_blank">mail</a>
  <a id="tel" href="tel:+79001234567" target="_blank">tel</a>
  <a id="self" href="#other" target="_self">self</a>
  <a id="nohref" target="_blank">no href</a>
  <a id="prevented" href="https://example.com/prevented" target="_blank">prevented</a>
  <a id="bad" href="http://exa mple.com:99999/" target="_blank">bad</a>
  <div id="shadow-host"></div>
  <script>
    document.getElementById("prevented").addEventListener("click", (e) => e.preventDefault());
    const root = document.getElementById("shadow-host").attachShadow({ mode: "open" });
    root.innerHTML = '<a href="https://example.com/shadow" target="_blank"><b id="deep">deep</b></a>';
    // Registered after the interception script: sees whether it prevented the default action.
    window.addEventListener("click", (e) => { window.__prevented = e.defaultPrevented; });
  </script>
</body></html>`;

let browser;
let page;
const errors = [];
before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.route(`${ORIGIN}/**`, (route) =>
    route.fulfill({ status: 200, contentType: "text/html", body: DOCUMENT }),
  );
  await page.addInitScript(BRIDGE_STAND_IN);
  await page.addInitScript(SCRIPT);
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`${ORIGIN}/`);
});
after(() => browser.close());

const opened = (url) => [["plugin:opener|open_url", { url }]];

test("each kind of click is opened by the host or left to the browser", async () => {
  const cases = [
    ["#blank", {}, opened("https://example.com/x?q=1")],
    ["#blank", { modifiers: ["Alt"] }, []],
    ["#blank", { modifiers: ["Meta"] }, []],
    ["#blank", { button: "middle" }, []],
    ["#blank", { button: "right" }, []],
    ["#plain", {}, []],
    ["#plain", { modifiers: ["Control"] }, opened(`${ORIGIN}/#section`)],
    ["#plain", { modifiers: ["Shift"] }, opened(`${ORIGIN}/#section`)],
    ["#self", {}, []],
    ["#inner", {}, opened("https://example.com/icon")],
    ["#deep", {}, opened("https://example.com/shadow")],
    ["#mail", {}, opened("mailto:someone@example.com")],
    ["#tel", {}, opened("tel:+79001234567")],
    ["#ftp", {}, []],
    ["#file", {}, []],
    ["#nohref", {}, []],
    ["#prevented", {}, []],
  ];
  for (const [selector, options, expected] of cases) {
    await page.evaluate(() => {
      window.__calls = [];
      window.__prevented = undefined;
    });
    await page.click(selector, options);
    const { calls, prevented } = await page.evaluate(() => ({
      calls: window.__calls,
      prevented: window.__prevented,
    }));
    const label = `${selector} ${JSON.stringify(options)}`;
    assert.deepEqual(calls, expected, label);
    // Only the clicks that the host opens have their default action prevented by the script.
    if (options.button === undefined && selector !== "#prevented") {
      assert.equal(prevented, expected.length > 0, `${label}: default prevented`);
    }
    // The window stays on its page: fragment links only move within it.
    assert.ok(page.url().startsWith(`${ORIGIN}/`), `${label}: still on the page`);
  }
  assert.deepEqual(errors, []);
});

test("an address that does not parse ends the listener with a script error and opens nothing", async () => {
  await page.evaluate(() => (window.__calls = []));
  await page.click("#bad");
  assert.deepEqual(await page.evaluate(() => window.__calls), []);
  assert.equal(errors.length, 1);
  assert.match(errors[0], /URL/);
});
