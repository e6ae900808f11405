// Benchmark driver, loaded after app.js only in the list benchmark build of the host. It asks the
// harness on loopback what to measure, drives the page through its controls and functions as a
// person or the page itself would, and posts the figures back. Run by bench/host-list.sh.
(() => {
    const harness = "http://127.0.0.1:@HARNESS_PORT@";
    const byId = (id) => document.getElementById(id);

    // Resolves after the frame that follows now has been produced: a task posted from a
    // requestAnimationFrame callback runs after that frame's style, layout and paint.
    const afterFrameOf = (callback) =>
        new Promise((resolve) =>
            requestAnimationFrame(() => {
                callback();
                const channel = new MessageChannel();
                channel.port1.onmessage = () => resolve(performance.now());
                channel.port2.postMessage(null);
            }),
        );
    const nextFrame = () => afterFrameOf(() => {});

    function listHolds(count) {
        return new Promise((resolve) => {
            const list = byId("notes-list");
            if (list.childElementCount === count) return resolve();
            const observer = new MutationObserver(() => {
                if (list.childElementCount !== count) return;
                observer.disconnect();
                resolve();
            });
            observer.observe(list, { childList: true });
        });
    }

    // How long the page's requests to the notes service took, from Resource Timing.
    function requestTime(path) {
        const entry = performance.getEntriesByType("resource").find((e) => e.name.endsWith(path));
        return entry ? entry.duration : null;
    }

    // Sign-in click to the list shown: the clock starts as the button is clicked and stops after the
    // frame that shows the list with all its entries.
    async function signIn({ username, password, notes }) {
        await nextFrame();
        byId("username").value = username;
        byId("password").value = password;
        const shown = listHolds(notes);
        const start = performance.now();
        document.querySelector('button[onclick="login()"]').click();
        await shown;
        const end = await nextFrame();
        return { ms: end - start, tokenMs: requestTime("/token"), listMs: requestTime("/notes") };
    }

    // One input event in the body, timed two ways. `inFrame`: dispatched at the start of a frame,
    // up to the end of that frame's rendering, so the display's refresh tick adds no wait.
    // `toNextFrame`: dispatched after a frame, up to the next frame produced, refresh tick included.
    async function timeInputs(samples, warmup) {
        const body = byId("note-content");
        const input = (i) => {
            body.value = `заметка ${i} `.repeat(1 + (i % 5));
            body.dispatchEvent(new Event("input", { bubbles: true }));
        };
        const inFrame = [];
        const toNextFrame = [];
        await fetch(`${harness}/cpu?mark=start`);
        for (let i = 0; i < samples + warmup; i++) {
            let start = 0;
            const end = await afterFrameOf(() => {
                start = performance.now();
                input(i);
            });
            if (i >= warmup) inFrame.push(end - start);
        }
        const cpu = await (await fetch(`${harness}/cpu?mark=end&inputs=${samples + warmup}`)).json();
        for (let i = 0; i < samples + warmup; i++) {
            await nextFrame();
            const start = performance.now();
            input(i);
            const end = await nextFrame();
            if (i >= warmup) toNextFrame.push(end - start);
        }
        return { inFrame, toNextFrame, cpuMsPerInput: cpu.msPerInput };
    }

    // Keystroke to frame in the newest note of a list of `notes` (each input rebuilds the list),
    // then in a new note (no rebuild), the baseline.
    async function keystrokes({ username, password, notes, samples, warmup }) {
        await signIn({ username, password, notes });
        openNote(allNotes[0].id);
        await nextFrame();
        const stored = await timeInputs(samples, warmup);
        createNewNote();
        await nextFrame();
        const fresh = await timeInputs(samples, warmup);
        return { stored, fresh };
    }

    addEventListener("load", async () => {
        let result;
        try {
            const plan = await (await fetch(`${harness}/plan`)).json();
            result = plan.mode === "signin" ? await signIn(plan) : await keystrokes(plan);
        } catch (error) {
            result = { error: String(error) };
        }
        await fetch(`${harness}/result`, { method: "POST", body: JSON.stringify(result) });
    });
})();
