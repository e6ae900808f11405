// Test instrument, added to the page only in the end-to-end build: after every change a person
// could see (screens, status line, error line, note list, fields, focus) it sends a snapshot of the
// page to the test's listener on loopback, with where the controls are, so that the test can click
// them as a person would. It only reads the page.
(() => {
    const listener = "http://127.0.0.1:@PROBE_PORT@/state";
    let sequence = 0;
    let scheduled = false;

    const byId = (id) => document.getElementById(id);
    const box = (element) => {
        if (!element) return null;
        const r = element.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2, width: r.width, height: r.height };
    };
    const button = (handler) => document.querySelector(`button[onclick="${handler}"]`);

    function snapshot() {
        const focused = document.activeElement;
        return {
            sequence: ++sequence,
            screen: byId("auth-screen").classList.contains("hidden") ? "notes" : "sign-in",
            focus: focused && focused !== document.body ? focused.id || focused.tagName : null,
            status: byId("save-status").textContent.trim(),
            error: byId("auth-error").classList.contains("hidden") ? null : byId("auth-error").textContent,
            username: byId("username").value,
            password: byId("password").value,
            title: byId("note-title").value,
            content: byId("note-content").value,
            entries: [...byId("notes-list").children].map((entry) => ({
                title: entry.querySelector("h4").textContent,
                preview: entry.querySelector("p").textContent,
                active: entry.classList.contains("ring-2"),
                open: box(entry.children[0]),
                remove: box(entry.querySelector("button")),
            })),
            controls: {
                username: box(byId("username")),
                password: box(byId("password")),
                login: box(button("login()")),
                register: box(button("register()")),
                logout: box(button("logout()")),
                newNote: box(button("createNewNote()")),
                title: box(byId("note-title")),
                content: box(byId("note-content")),
            },
        };
    }

    function report() {
        scheduled = false;
        fetch(listener, { method: "POST", mode: "no-cors", body: JSON.stringify(snapshot()) }).catch(() => {});
    }

    // One report per turn of the event loop, however many changes it made.
    function schedule() {
        if (scheduled) return;
        scheduled = true;
        setTimeout(report, 0);
    }

    document.addEventListener("DOMContentLoaded", () => {
        new MutationObserver(schedule).observe(document.body, {
            subtree: true, childList: true, characterData: true, attributes: true,
        });
        for (const type of ["input", "focusin", "focusout"]) document.addEventListener(type, schedule, true);
        schedule();
    });
    addEventListener("load", schedule);
})();
