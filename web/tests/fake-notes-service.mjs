// A scripted stand-in for the notes service, answered by request interception in page tests only.
// It keeps accounts and notes in memory like the real service and answers CORS for the page's
// origin; rules make chosen requests wait, fail with a status, or get no reply at all.

export const SERVICE_ORIGIN = "http://127.0.0.1:8765";
export const API_BASE = `${SERVICE_ORIGIN}/api/notes_backend`;

export class FakeNotesService {
  constructor(allowedOrigin) {
    this.allowedOrigin = allowedOrigin;
    this.notes = []; // oldest first, as the service lists them
    this.nextId = 1;
    this.tokens = new Set(["stored-token"]);
    this.accounts = new Map([["anna", "secret"]]);
    this.requests = []; // every request that reached the service, in order
    this.rules = [];
    this.heldWaiters = [];
    this.held = [];
  }

  addNote(title, content) {
    const note = { id: this.nextId++, title, content };
    this.notes.push(note);
    return note;
  }

  // action: "hold" (wait for release/respond/drop), "drop" (no reply), or { status, body }.
  // A rule applies to the next `times` matching requests (every one when times is omitted).
  when(method, pathPattern, action, times = Infinity) {
    this.rules.unshift({ method, pathPattern, action, times });
  }

  // Resolves with the next held request matching method and path pattern (oldest first).
  nextHeld(method, pathPattern = /.*/) {
    const matches = (exchange) => exchange.method === method && pathPattern.test(exchange.path);
    const index = this.held.findIndex(matches);
    if (index >= 0) return Promise.resolve(this.held.splice(index, 1)[0]);
    return new Promise((resolve) => this.heldWaiters.push({ matches, resolve }));
  }

  sent(method, pathPattern = /.*/) {
    return this.requests.filter((request) => request.method === method && pathPattern.test(request.path));
  }

  async handle(route) {
    const request = route.request();
    const url = new URL(request.url());
    const origin = request.headers()["origin"];
    if (request.method() === "OPTIONS") {
      await route.fulfill({ status: 204, headers: this.preflightHeaders(origin, request) });
      return;
    }
    const exchange = {
      method: request.method(),
      path: url.pathname.replace(/^\/api\/notes_backend/, ""),
      headers: request.headers(),
      body: request.postData() ?? "",
      json() {
        return JSON.parse(this.body);
      },
      release: () => this.reply(route, exchange, this.answer(exchange)),
      respond: (status, body) => this.reply(route, exchange, { status, body }),
      drop: () => route.abort("internetdisconnected"),
    };
    this.requests.push(exchange);
    const rule = this.rules.find(
      (candidate) =>
        candidate.times > 0 && candidate.method === exchange.method && candidate.pathPattern.test(exchange.path),
    );
    if (rule) rule.times--;
    const action = rule ? rule.action : "store";
    if (action === "drop") return exchange.drop();
    if (action === "hold") return this.hold(exchange);
    if (action === "store") return exchange.release();
    return exchange.respond(action.status, action.body);
  }

  hold(exchange) {
    const index = this.heldWaiters.findIndex((waiter) => waiter.matches(exchange));
    if (index >= 0) this.heldWaiters.splice(index, 1)[0].resolve(exchange);
    else this.held.push(exchange);
  }

  async reply(route, exchange, { status, body }) {
    const headers = { ...this.corsHeaders(exchange.headers["origin"]) };
    if (body !== undefined) headers["content-type"] = "application/json";
    await route.fulfill({
      status,
      headers,
      body: body === undefined ? "" : typeof body === "string" ? body : JSON.stringify(body),
    });
  }

  corsHeaders(origin) {
    return origin === this.allowedOrigin ? { "access-control-allow-origin": origin, vary: "Origin" } : { vary: "Origin" };
  }

  preflightHeaders(origin, request) {
    return {
      ...this.corsHeaders(origin),
      "access-control-allow-methods": "GET, POST, PUT, DELETE",
      "access-control-allow-headers": request.headers()["access-control-request-headers"] ?? "",
    };
  }

  // The service's own behaviour, over the in-memory accounts and notes.
  answer(exchange) {
    const { method, path } = exchange;
    if (method === "POST" && path === "/token") {
      const form = new URLSearchParams(exchange.body);
      if (this.accounts.get(form.get("username")) !== form.get("password")) return { status: 401, body: { detail: "bad" } };
      const token = `token-${this.tokens.size + 1}`;
      this.tokens.add(token);
      return { status: 200, body: { access_token: token, token_type: "bearer" } };
    }
    if (method === "POST" && path === "/register") {
      const { username, password } = exchange.json();
      if (this.accounts.has(username)) return { status: 409, body: { detail: "exists" } };
      this.accounts.set(username, password);
      return { status: 201, body: { id: this.accounts.size } };
    }
    const token = (exchange.headers["authorization"] ?? "").replace(/^Bearer /, "");
    if (!this.tokens.has(token)) return { status: 401, body: { detail: "unauthorized" } };
    if (method === "GET" && path === "/notes") return { status: 200, body: this.notes };
    if (method === "POST" && path === "/notes") {
      const { title, content } = exchange.json();
      return { status: 201, body: this.addNote(title, content) };
    }
    const match = /^\/notes\/(\d+)$/.exec(path);
    const note = match && this.notes.find((candidate) => candidate.id === Number(match[1]));
    if (!note) return { status: 404, body: { detail: "not found" } };
    if (method === "PUT") {
      Object.assign(note, exchange.json());
      return { status: 200, body: note };
    }
    if (method === "DELETE") {
      this.notes = this.notes.filter((candidate) => candidate !== note);
      return { status: 204 };
    }
    return { status: 405, body: { detail: "method" } };
  }
}
