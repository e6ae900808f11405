#!/usr/bin/env python3
"""What a whole rebuild of the note list costs in WebKitGTK, split up, and what it cannot go below.

Usage: list-floor.py [--notes N ...] [--rounds N] [--samples N]   (needs a display: see list-floor.sh)

Loads the shipped page (src/index.html, its style sheets and app.js, from a copy of the folder with
one driver script added) in a bare WebKitGTK view of 800 x 600, fills `allNotes` with N notes, opens
the newest and times input events in its body, each of which rebuilds the whole list, from the start
of a frame to the end of that frame's rendering. Every input is split into script (the input
handler, which builds the entries off-document and swaps them in), style (forced with
getComputedStyle), layout (forced with offsetHeight) and the rest of the frame (paint). Variants, one
page load each, alternating over the rounds:

  shipped        the page as it is
  first-screen   only the first 12 entries rendered (the others display: none, the list padded to
                 its full height): what drawing only the visible entries would leave
  not-rendered   the list display: none: building and swapping the nodes, and nothing drawn
  new-note       the same input in a new note, which rebuilds nothing (the baseline)

Prints medians per variant and their ratio to the baseline."""
import argparse, json, os, shutil, statistics, sys, tempfile

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
VARIANTS = ["shipped", "first-screen", "not-rendered", "new-note"]

DRIVER = r"""
(() => {
    const params = new URLSearchParams(location.search);
    const count = Number(params.get("notes"));
    const variant = params.get("variant");
    const samples = Number(params.get("samples"));
    const warmup = Math.max(2, samples >> 3);
    const byId = (id) => document.getElementById(id);

    if (variant === "first-screen") {
        // Entries past the first screen are built as usual but get no boxes.
        const build = renderNotesList;
        renderNotesList = () => {
            build();
            const list = byId("notes-list");
            for (const entry of [...list.children].slice(12)) entry.style.display = "none";
            list.style.paddingBottom = `${Math.max(0, list.children.length - 12) * 84}px`;
        };
    }

    // Runs `input` at the start of a frame and resolves with the times of its parts once that
    // frame has been rendered.
    const timedFrame = (input) =>
        new Promise((resolve) =>
            requestAnimationFrame(() => {
                const t0 = performance.now();
                input();
                const t1 = performance.now();
                getComputedStyle(byId("notes-list")).color;
                getComputedStyle(byId("note-content")).color;
                const t2 = performance.now();
                document.body.offsetHeight;
                const t3 = performance.now();
                const channel = new MessageChannel();
                channel.port1.onmessage = () => {
                    const t4 = performance.now();
                    resolve({ total: t4 - t0, script: t1 - t0, style: t2 - t1, layout: t3 - t2, paint: t4 - t3 });
                };
                channel.port2.postMessage(null);
            }),
        );

    addEventListener("load", async () => {
        const notes = [];
        for (let i = 1; i <= count; i++) {
            notes.push({ id: i, title: `Заметка ${i}`, content: `Текст заметки номер ${i}\nвторая строка`,
                         created_at: "2026-01-01T00:00:00", updated_at: "2026-01-01T00:00:00" });
        }
        showApp();
        allNotes = notes.reverse();
        if (variant === "not-rendered") byId("notes-list").style.display = "none";
        if (variant === "new-note") createNewNote();
        else openNote(allNotes[0].id);
        const body = byId("note-content");
        const frames = [];
        for (let i = 0; i < samples + warmup; i++) {
            const frame = await timedFrame(() => {
                body.value = `заметка ${i} `.repeat(1 + (i % 5));
                body.dispatchEvent(new Event("input", { bubbles: true }));
            });
            if (i >= warmup) frames.push(frame);
        }
        const median = (key) => {
            const values = frames.map((frame) => frame[key]).sort((a, b) => a - b);
            return values[values.length >> 1];
        };
        const result = {};
        for (const key of ["total", "script", "style", "layout", "paint"]) result[key] = median(key);
        window.webkit.messageHandlers.done.postMessage(JSON.stringify(result));
    });
})();
"""


def page_folder():
    folder = tempfile.mkdtemp(prefix="list-floor-")
    page = os.path.join(folder, "page")
    shutil.copytree(SOURCE, page)
    with open(os.path.join(page, "list-floor.js"), "w") as out:
        out.write(DRIVER)
    index = os.path.join(page, "index.html")
    with open(index) as source:
        html = source.read()
    html = html.replace("</body>", '<script src="list-floor.js"></script>\n</body>')
    with open(index, "w") as out:
        out.write(html)
    return folder, index


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--notes", type=int, nargs="+", default=[1_000, 10_000])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--samples", type=int, default=30, help="inputs per load at 1,000 notes")
    args = parser.parse_args()

    folder, index = page_folder()
    plan = [(notes, variant) for notes in args.notes for _ in range(args.rounds) for variant in VARIANTS]
    results = {}

    window = Gtk.Window()
    window.set_default_size(800, 600)
    context = WebKit2.WebContext.get_default()
    context.set_cache_model(WebKit2.CacheModel.DOCUMENT_VIEWER)
    content = WebKit2.UserContentManager()
    content.register_script_message_handler("done")
    view = WebKit2.WebView.new_with_user_content_manager(content)
    view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    window.add(view)
    window.show_all()
    current = []

    def load_next():
        if not plan:
            Gtk.main_quit()
            return False
        current[:] = [plan.pop(0)]
        notes, variant = current[0]
        # Fewer inputs for long lists: each takes seconds there.
        samples = max(5, args.samples * 1_000 // max(notes, 1_000))
        view.load_uri(f"file://{index}?notes={notes}&variant={variant}&samples={samples}")
        return False

    def on_done(_manager, message):
        results.setdefault(current[0], []).append(json.loads(message.get_js_value().to_string()))
        GLib.idle_add(load_next)

    content.connect("script-message-received::done", on_done)
    GLib.idle_add(load_next)
    Gtk.main()
    shutil.rmtree(folder)

    with open("/proc/loadavg") as load:
        print(f"load average at the end: {load.read().split()[0]}")
    print(f"{'notes':>6}  {'variant':<13} {'total':>9} {'script':>8} {'style':>8} {'layout':>8} "
          f"{'paint':>8}  {'x baseline':>10}")
    for notes in args.notes:
        rows = {variant: {key: statistics.median(run[key] for run in results[(notes, variant)])
                          for key in results[(notes, variant)][0]} for variant in VARIANTS}
        baseline = rows["new-note"]["total"]
        for variant in VARIANTS:
            row = rows[variant]
            print(f"{notes:>6}  {variant:<13} {row['total']:7.1f}ms {row['script']:6.1f}ms "
                  f"{row['style']:6.1f}ms {row['layout']:6.1f}ms {row['paint']:6.1f}ms  "
                  f"{row['total'] / baseline:9.2f}x")


if __name__ == "__main__":
    sys.exit(main())
