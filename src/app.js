const API_URL = "http://127.0.0.1:8765/api/notes_backend";

let currentNoteId = null;
let allNotes = [];
let saveTimeout = null;

// Saves go through one queue per note, so that two saves of a note never overlap and a save always
// reaches the note it was typed in. A queue's `id` is null for a new note until its create reply
// names the note. `tail` settles when the queue's last save has; `latest` numbers its newest save.
const saveQueues = new Set();
let editorSaves = newSaveQueue(null);

document.addEventListener("DOMContentLoaded", () => {
    if (localStorage.getItem("token")) {
        showApp();
        loadNotes();
    }
    document.getElementById("note-title").addEventListener("input", triggerAutoSave);
    document.getElementById("note-content").addEventListener("input", triggerAutoSave);
    document.getElementById("notes-list").addEventListener("click", onNoteEntryClick);
});

// ---- Sign-in and sign-out ----

async function login() {
    const form = new URLSearchParams();
    form.append("username", document.getElementById("username").value);
    form.append("password", document.getElementById("password").value);
    let response;
    try {
        response = await fetch(`${API_URL}/token`, { method: "POST", body: form });
    } catch {
        showError("Нет сети");
        return;
    }
    if (!response.ok) {
        showError("Неверный логин или пароль");
        return;
    }
    const reply = await readJson(response);
    const token = reply && reply.access_token;
    if (typeof token !== "string" || token === "") {
        showError("Нет сети");
        return;
    }
    localStorage.setItem("token", token);
    showApp();
    loadNotes();
}

async function register() {
    const account = {
        username: document.getElementById("username").value,
        password: document.getElementById("password").value,
    };
    let response;
    try {
        response = await fetch(`${API_URL}/register`, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify(account),
        });
    } catch {
        showError("Нет сети");
        return;
    }
    if (response.ok) alert("Успешно! Теперь войдите.");
    else showError("Пользователь уже существует");
}

function logout() {
    // The waiting save is sent first, so that it still carries the token.
    sendWaitingSave();
    localStorage.removeItem("token");
    document.getElementById("app-screen").classList.add("hidden");
    document.getElementById("auth-screen").classList.remove("hidden");
}

function showApp() {
    document.getElementById("auth-screen").classList.add("hidden");
    document.getElementById("app-screen").classList.remove("hidden");
    document.getElementById("note-content").focus();
}

function showError(msg) {
    const line = document.getElementById("auth-error");
    line.textContent = msg;
    line.classList.remove("hidden");
}

// ---- Note list and editor ----

async function loadNotes() {
    let response;
    try {
        response = await fetch(`${API_URL}/notes`, { headers: authorization(localStorage.getItem("token")) });
    } catch {
        showSaveStatus(null, "Нет сети");
        return;
    }
    if (!response.ok) {
        logout();
        return;
    }
    const notes = await readJson(response);
    if (!Array.isArray(notes) || !notes.every((note) => note !== null && typeof note === "object")) {
        showSaveStatus(null, "Нет сети");
        return;
    }
    allNotes = notes.reverse();
    renderNotesList();
}

// Builds the list off-document and swaps it in at once: this runs on every keystroke in a stored
// note. Entries are cloned from one template, which is much cheaper than building each element, and
// carry their note's id for the list's one click listener instead of two listeners each.
function renderNotesList() {
    const template = noteEntryTemplate();
    const entries = document.createDocumentFragment();
    for (const note of allNotes) entries.append(fillNoteEntry(template.cloneNode(true), note));
    document.getElementById("notes-list").replaceChildren(entries);
}

function noteEntryTemplate() {
    const entry = document.createElement("div");
    const text = document.createElement("div");
    text.className = "flex-1 overflow-hidden";
    const title = document.createElement("h4");
    title.className = "font-bold text-blue-100 truncate";
    const preview = document.createElement("p");
    preview.className = "text-sm text-slate-400 truncate mt-1";
    text.append(title, preview);
    const remove = document.createElement("button");
    remove.className = "text-red-400 opacity-0 group-hover:opacity-100 ml-3 hover:text-red-500 transition";
    remove.title = "Удалить";
    const icon = document.createElement("i");
    icon.className = "fa-solid fa-trash";
    remove.append(icon);
    entry.append(text, remove);
    return entry;
}

function fillNoteEntry(entry, note) {
    const id = note.id;
    const state = id === currentNoteId ? "ring-2 ring-blue-500 bg-slate-700" : "bg-slate-800 hover:bg-slate-700";
    entry.className = `p-4 rounded-xl ${state} cursor-pointer flex justify-between group transition duration-200 shadow-sm mb-2 mx-1`;
    entry.noteId = id;
    const text = entry.firstChild;
    text.firstChild.textContent = note.title;
    text.lastChild.textContent = String(note.content).replaceAll("\n", " ") || "...";
    return entry;
}

// A click on the part of an entry that holds its title and preview opens its note, one on its
// delete button deletes it; a click on the entry's edge, outside both, does nothing.
function onNoteEntryClick(event) {
    const entry = event.target.closest("#notes-list > div");
    if (!entry) return;
    const [text, remove] = entry.children;
    if (text.contains(event.target)) openNote(entry.noteId);
    else if (remove.contains(event.target)) deleteNote(entry.noteId);
}

function openNote(id) {
    const note = allNotes.find((candidate) => candidate.id === id);
    if (!note) return;
    sendWaitingSave();
    showInEditor(saveQueueFor(id));
    currentNoteId = id;
    document.getElementById("note-title").value = note.title;
    document.getElementById("note-content").value = note.content;
    showSaveStatus(null, "");
    renderNotesList();
}

function createNewNote() {
    sendWaitingSave();
    showInEditor(newSaveQueue(null));
    currentNoteId = null;
    document.getElementById("note-title").value = "";
    document.getElementById("note-content").value = "";
    showSaveStatus(null, "");
    document.getElementById("note-content").focus();
    renderNotesList();
}

async function deleteNote(id) {
    if (!confirm("Точно удалить эту заметку?")) return;
    // Edits of a note being deleted go with it: its waiting and queued saves are dropped.
    const saves = saveQueueFor(id);
    saves.deleting = true;
    saves.pending++;
    if (saves === editorSaves) cancelWaitingSave();
    try {
        await fetch(`${API_URL}/notes/${id}`, { method: "DELETE", headers: authorization(localStorage.getItem("token")) });
    } catch {
        // Nothing was deleted: the note stays, and so do its edits.
        saves.deleting = false;
        settleOne(saves);
        showSaveStatus(null, "Нет сети");
        return;
    }
    // The queue leaves with the note; saves still queued in it see `deleting` and are dropped.
    saves.pending--;
    saveQueues.delete(saves);
    allNotes = allNotes.filter((note) => note.id !== id);
    if (currentNoteId === id) createNewNote();
    renderNotesList();
}

// ---- Autosave ----

function triggerAutoSave() {
    showSaveStatus("fa-solid fa-spinner fa-spin", "Сохранение...");
    const note = currentNoteId ? allNotes.find((candidate) => candidate.id === currentNoteId) : undefined;
    if (note) {
        note.title = document.getElementById("note-title").value || "Без названия";
        note.content = document.getElementById("note-content").value;
        renderNotesList();
    }
    cancelWaitingSave();
    saveTimeout = setTimeout(saveEditorNow, 1000);
}

// Sends the note's full text. Saves of one note run one after another; a save that comes due while
// an earlier one waits for its reply waits in turn, and only the newest waiting save is sent.
async function saveNoteToServer(title, content, saves = editorSaves) {
    const ticket = ++saves.latest;
    const token = localStorage.getItem("token");
    saves.pending++;
    const turn = saves.tail.then(() => {
        if (ticket !== saves.latest || saves.deleting) return;
        return sendSave(saves, title, content, token);
    });
    saves.tail = turn;
    await turn;
    settleOne(saves);
}

async function sendSave(saves, title, content, token) {
    if (!title && !content && !saves.id) {
        if (saves === editorSaves) showSaveStatus(null, "");
        return;
    }
    const creating = !saves.id;
    let outcome;
    try {
        const response = await fetch(creating ? `${API_URL}/notes` : `${API_URL}/notes/${saves.id}`, {
            method: creating ? "POST" : "PUT",
            headers: { "Content-Type": "application/json", ...authorization(token) },
            body: JSON.stringify({ title: title || "Без названия", content }),
        });
        outcome = response.ok ? "saved" : "refused";
        if (response.ok) {
            const reply = await response.json();
            if (creating) adoptCreatedNote(saves, reply);
        }
    } catch {
        outcome = "offline";
    }
    if (saves === editorSaves) showSaveOutcome(outcome);
}

// The create reply names the new note. It becomes the editor's note only if the editor still shows
// it; otherwise it appears at the next list load.
function adoptCreatedNote(saves, note) {
    if (note === null || typeof note !== "object" || typeof note.id !== "number" || note.id === 0) {
        throw new TypeError("the created note has no id");
    }
    saves.id = note.id;
    if (saves !== editorSaves) return;
    currentNoteId = note.id;
    if (allNotes.some((other) => other.id === note.id)) allNotes = allNotes.filter((other) => other.id !== note.id);
    allNotes.unshift(note);
    renderNotesList();
}

function showSaveOutcome(outcome) {
    if (outcome === "refused") showSaveStatus(null, "Ошибка!");
    else if (outcome === "offline") showSaveStatus(null, "Нет сети");
    else {
        showSaveStatus("fa-solid fa-check text-emerald-500", "Сохранено");
        setTimeout(() => {
            const status = document.getElementById("save-status");
            if (status.textContent.includes("Сохранено")) status.textContent = "";
        }, 2000);
    }
}

// Sends every waiting save at once and resolves when all saves have settled; called before the
// window closes so that no edit is lost.
async function flushPendingSaves() {
    sendWaitingSave();
    for (;;) {
        const tails = [...saveQueues].map((saves) => saves.tail);
        await Promise.all(tails);
        if ([...saveQueues].every((saves) => tails.includes(saves.tail))) return;
    }
}

// ---- Helpers ----

function saveEditorNow() {
    saveTimeout = null;
    return saveNoteToServer(document.getElementById("note-title").value, document.getElementById("note-content").value);
}

// Called before the editor changes note: a save still waiting for its timer goes out now, for the
// note whose fields are still on screen.
function sendWaitingSave() {
    if (saveTimeout !== null) {
        clearTimeout(saveTimeout);
        saveEditorNow();
    }
}

function cancelWaitingSave() {
    clearTimeout(saveTimeout);
    saveTimeout = null;
}

function newSaveQueue(id) {
    const saves = { id, tail: Promise.resolve(), latest: 0, pending: 0, deleting: false };
    saveQueues.add(saves);
    return saves;
}

function saveQueueFor(id) {
    for (const saves of saveQueues) if (saves.id === id) return saves;
    return newSaveQueue(id);
}

function showInEditor(saves) {
    const previous = editorSaves;
    editorSaves = saves;
    releaseIfIdle(previous);
}

function settleOne(saves) {
    saves.pending--;
    releaseIfIdle(saves);
}

function releaseIfIdle(saves) {
    if (saves.pending === 0 && saves !== editorSaves) saveQueues.delete(saves);
}

function showSaveStatus(iconClasses, text) {
    const status = document.getElementById("save-status");
    if (!iconClasses) {
        status.textContent = text;
        return;
    }
    const icon = document.createElement("i");
    icon.className = iconClasses;
    status.replaceChildren(icon, ` ${text}`);
}

function authorization(token) {
    return { Authorization: `Bearer ${token}` };
}

async function readJson(response) {
    try {
        return await response.json();
    } catch {
        return undefined;
    }
}
