// Calls the host through the bridge and reports every outcome to the test's loopback listener.
// The same script runs on the local origin and, after navigating, on a loopback page of another
// origin (which serves this file too).
const listener = "http://127.0.0.1:8936";

const report = (kind, data) =>
  fetch(`${listener}/report`, {
    method: "POST",
    body: JSON.stringify({ kind, origin: location.origin, data }),
  });

const settle = (promise) =>
  promise.then(
    (value) => ({ ok: true, value }),
    (value) => ({ ok: false, value }),
  );

const withTimeout = (promise, ms) =>
  Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve("pending"), ms))]);

const calls = [
  ["greet", { name: "World" }],
  ["greet", { name: "" }],
  ["greet", { name: 5 }],
  ["greet", { name: null }],
  ["greet", {}],
  ["greet", ["World"]],
  ["Greet", { name: "World" }],
  ["plugin:window|title", {}],
  ["plugin:window|inner_size", {}],
  ["plugin:window|is_visible", {}],
  ["plugin:window|set_title", { title: "x" }],
  ["plugin:tray|new", {}],
  ["plugin:opener|open_path", { path: "/tmp" }],
  ["plugin:opener|open_url", { url: "ftp://files.example/" }],
  ["plugin:opener|open_url", { url: "https://links.example/", with: "firefox" }],
  ["plugin:app|name", {}],
  ["plugin:app|version", {}],
  ["plugin:path|join", { paths: ["/a", "b", "../c"] }],
  ["plugin:image|size", { rid: 999999 }],
];

async function run() {
  const api = window.__SHELL__;
  const results = [];
  for (const [command, args] of calls) {
    results.push([command, await settle(api.invoke(command, args))]);
  }
  // A call that carries a wrong key: the host answers nothing at all.
  const channel = window.webkit.messageHandlers.shellBridge;
  const raw = await withTimeout(
    channel.postMessage(JSON.stringify({ cmd: "greet", key: "wrong", args: { name: "x" } })),
    2000,
  );
  results.push(["wrong key", raw === undefined ? "no answer" : raw]);

  if (location.origin === "http://zavadavodeda.localhost") {
    // Events go to the host and come back to this page's listener.
    const heard = new Promise((resolve) => api.event.listen("probe-event", resolve));
    await api.event.emit("probe-event", { n: 1 });
    results.push(["event", await withTimeout(heard, 2000)]);
    const rid = await api.invoke("plugin:image|new", { rgba: [1, 2, 3, 4, 5, 6, 7, 8], width: 2, height: 1 });
    results.push(["image", [await api.image.size({ rid }), await api.image.rgba({ rid })]]);
    results.push(["opener api", typeof api.opener.openUrl]);
    const [menu] = await api.invoke("plugin:menu|new", { kind: "Menu", options: {} });
    const [item, itemId] = await api.invoke("plugin:menu|new", {
      kind: "MenuItem",
      options: { id: "open", text: "Open" },
    });
    await api.menu.append({ rid: menu, kind: "Menu", items: [[item, "MenuItem"]] });
    await api.menu.setText({ rid: item, kind: "MenuItem", text: "Open…" });
    const same = ([rid, kind]) => [rid === item, kind];
    results.push(["menu", [itemId, (await api.menu.items({ rid: menu, kind: "Menu" })).map(same),
      same(await api.menu.get({ rid: menu, kind: "Menu", id: "open" })),
      await api.menu.text({ rid: item, kind: "MenuItem" })]]);
    await api.invoke("plugin:resources|close", { rid: item });
    results.push(["closed", await settle(api.menu.text({ rid: item, kind: "MenuItem" }))]);
    results.push(["webviews", await api.webview.getAllWebviews()]);
    results.push(["image bytes", await settle(api.image.fromBytes({ bytes: [1, 2, 3] }))]);
    results.push(["reveal", await settle(api.opener.revealItemInDir(["/etc/passwd", "/usr/bin/env", "/etc/group"]))]);
    results.push(["reveal missing", await settle(api.opener.revealItemInDir("/no/such/file"))]);
  }
  await report("calls", results);

  if (location.origin === "http://zavadavodeda.localhost") {
    document.getElementById("external").click();
    await report("clicked", location.href);
    const next = await fetch(`${listener}/next`).then((r) => r.text());
    if (next) location.href = next;
  }
}

run().catch((error) => report("error", String(error)));
