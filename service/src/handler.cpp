/*
 * Turns one HTTP request into a JSON response for the notes service. handle_request strips the
 * query and matches the path under the configured prefix, then answers unknown paths, CORS
 * preflights and wrong methods itself; dispatch runs the route's handler, and note routes first
 * authenticate the bearer token against the token cache, then storage. Synchronous handlers return
 * a Result<Reply> passed straight to the Finish callback, while note writes hand that callback to
 * the storage's async calls, which may run it later. reply_response maps a Failure to its status
 * and a detail body, and every response carries the CORS headers for the request's origin.
 */
#include "service/src/handler.h"

#include <future>
#include <nlohmann/json.hpp>

#include "service/src/text.h"

namespace notes {
namespace {

// Usernames and titles are limited in code points, passwords and content in bytes: a 150-character
// name may take up to 600 bytes of UTF-8.
constexpr std::size_t max_username_characters = 150;
constexpr std::size_t min_password_bytes = 8;
constexpr std::size_t max_password_bytes = 1024;
constexpr std::size_t max_title_characters = 1000;
constexpr std::size_t max_content_bytes = 1024 * 1024;

// A handler's successful answer: a status and a JSON body (empty for 204).
struct Reply {
  http::status status = http::status::ok;
  std::string body;
};

// The one place where a failure becomes an HTTP status.
http::status status_for(Failure failure) {
  switch (failure) {
    case Failure::invalid_input:
      return http::status::unprocessable_entity;
    case Failure::unsupported_media:
      return http::status::unsupported_media_type;
    case Failure::unauthorized:
      return http::status::unauthorized;
    case Failure::not_found:
      return http::status::not_found;
    case Failure::conflict:
      return http::status::conflict;
    case Failure::too_many_attempts:
      return http::status::too_many_requests;
    case Failure::busy:
    case Failure::storage_unavailable:
      return http::status::service_unavailable;
  }
  // Reached only by a value outside the listed kinds.
  return http::status::internal_server_error;
}

// The detail text is escaped, so Not Found gives {"detail":"Not Found"}.
std::string detail_body(std::string_view detail) {
  std::string body = "{\"detail\":";
  append_json_string(body, detail);
  body += '}';
  return body;
}

// Fixed key order; both timestamps go through append_utc_millis between the quotes written here.
void append_note(std::string& out, const Note& note) {
  out += "{\"id\":";
  out += std::to_string(note.id);
  out += ",\"title\":";
  append_json_string(out, note.title);
  out += ",\"content\":";
  append_json_string(out, note.content);
  out += ",\"created_at\":\"";
  append_utc_millis(out, note.created_at);
  out += "\",\"updated_at\":\"";
  append_utc_millis(out, note.updated_at);
  out += "\"}";
}

std::string note_body(const Note& note) {
  std::string body;
  append_note(body, note);
  return body;
}

Result<nlohmann::json> read_json_object(const Request& request) {
  if (media_type(request[http::field::content_type]) != "application/json") {
    return fail(Failure::unsupported_media, "Content-Type must be application/json");
  }
  // The parser rejects ill-formed UTF-8 and lone surrogate escapes, so every string in a parsed
  // body is valid UTF-8.
  auto body = nlohmann::json::parse(request.body(), nullptr, false);
  // With exceptions turned off, parse reports ill-formed input by returning a discarded value
  // instead of throwing.
  if (body.is_discarded()) return fail(Failure::invalid_input, "Body is not valid JSON");
  // Arrays, strings or numbers at the top level are refused so callers can look up members.
  if (!body.is_object()) return fail(Failure::invalid_input, "Body must be a JSON object");
  return body;
}

// A missing field and a wrong type get different messages naming the field: {"title":5} gives
// "Field 'title' must be a string".
Result<std::string> string_member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) {
    return fail(Failure::invalid_input, std::string("Field '") + name + "' is required");
  }
  if (!found->is_string()) {
    return fail(Failure::invalid_input, std::string("Field '") + name + "' must be a string");
  }
  auto text = found->get<std::string>();
  // NUL cannot be stored in a PostgreSQL text column; refuse it on every engine alike.
  if (text.find('\0') != std::string::npos) {
    return fail(Failure::invalid_input, std::string("Field '") + name + "' contains NUL");
  }
  return text;
}

struct NoteInput {
  std::string title;
  std::string content;
};

// Both fields are required on create and update alike, and both reach storage together.
Result<NoteInput> read_note_input(const Request& request) {
  auto body = read_json_object(request);
  if (!body.ok()) return body.error();
  auto title = string_member(body.value(), "title");
  if (!title.ok()) return title.error();
  auto content = string_member(body.value(), "content");
  if (!content.ok()) return content.error();
  // A 1000-character title of four-byte characters (4000 bytes) passes; content is capped in raw
  // bytes at 1048576.
  if (count_code_points(title.value()) > max_title_characters) {
    return fail(Failure::invalid_input, "Title is longer than 1000 characters");
  }
  if (content.value().size() > max_content_bytes) {
    return fail(Failure::invalid_input, "Content is larger than 1 MiB");
  }
  return NoteInput{std::move(title.value()), std::move(content.value())};
}

// Accepts "Bearer <token>" with any case in the scheme name, hashes the token and looks the digest
// up first in the in-memory cache, then in storage, caching a storage hit. Lookups use only the
// digest.
Result<std::int64_t> authenticate(const Request& request, const RequestContext& context,
                                  Services& services) {
  const std::string_view header = request[http::field::authorization];
  constexpr std::string_view scheme = "bearer ";
  // At least one character must follow "bearer ", so the bare scheme counts as no token.
  bool bearer = header.size() > scheme.size();
  for (std::size_t i = 0; bearer && i < scheme.size(); ++i) {
    // OR-ing 0x20 lower-cases ASCII letters and leaves the space unchanged, so "BEARER " and
    // "Bearer " both match.
    bearer = (header[i] | 0x20) == scheme[i];  // the scheme name is case-insensitive
  }
  const std::string digest = bearer ? token_digest(header.substr(scheme.size())) : std::string{};
  // A header in another scheme leaves the digest empty and gets the same answer as an unknown
  // token.
  if (digest.empty()) return fail(Failure::unauthorized, "Could not validate credentials");
  if (const auto cached = services.tokens.account_for(digest, context.now_millis)) return *cached;
  auto owner = services.storage.account_for_token(digest, context.now_millis);
  // A storage failure is passed on as is rather than turned into 401.
  if (!owner.ok()) return owner.error();
  if (!owner.value()) return fail(Failure::unauthorized, "Could not validate credentials");
  // Later requests with this token are answered from the cache without touching storage.
  services.tokens.remember(digest, *owner.value(), context.now_millis);
  return owner.value()->account_id;
}

// Catches bytes below 0x20 and DEL; every byte of a multi-byte UTF-8 character is 0x80 or above,
// so none of them match.
bool has_control_character(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

Result<Reply> sign_in(const Request& request, const RequestContext& context, Services& services) {
  if (media_type(request[http::field::content_type]) != "application/x-www-form-urlencoded") {
    return fail(Failure::unsupported_media,
                "Content-Type must be application/x-www-form-urlencoded");
  }
  const auto form = decode_form(request.body());
  if (!form) return fail(Failure::invalid_input, "Body is not a valid UTF-8 form");
  const auto username = form->find("username");
  const auto password = form->find("password");
  if (username == form->end() || password == form->end()) {
    return fail(Failure::invalid_input, "Fields 'username' and 'password' are required");
  }
  const std::string& name = username->second;
  // The limiter is asked before the account lookup and the hash, so a refused attempt costs no
  // hashing.
  if (!services.limiter.begin_attempt(name, context.client_address, context.now_millis)) {
    return fail(Failure::too_many_attempts, "Too many failed sign-ins, try again later");
  }
  auto account = services.storage.find_account(name);
  if (!account.ok()) return account.error();
  // An unknown name still goes through the hasher via verify_absent, and both cases end in the
  // same message below.
  auto matches = account.value()
                     ? services.hasher.verify(account.value()->password_hash, password->second)
                     : services.hasher.verify_absent(password->second);
  if (!matches.ok()) return matches.error();
  if (!matches.value()) return fail(Failure::unauthorized, "Incorrect username or password");
  services.limiter.record_success(name, context.client_address);
  // The client gets the plain token; storage keeps only its digest, the same one authenticate
  // looks up.
  const std::string token = new_access_token();
  // Seconds become milliseconds: a lifetime of 3600 from now_millis 1000000 gives expires_at
  // 4600000.
  const std::int64_t expires_at =
      context.now_millis + services.settings.token_lifetime_seconds * 1000;
  auto stored = services.storage.store_token(token_digest(token), account.value()->id,
                                             context.now_millis, expires_at);
  if (!stored.ok()) return stored.error();
  std::string body = "{\"access_token\":";
  append_json_string(body, token);
  body += ",\"token_type\":\"bearer\"}";
  return Reply{http::status::ok, std::move(body)};
}

Result<Reply> register_account(const Request& request, const RequestContext& context,
                               Services& services) {
  auto body = read_json_object(request);
  if (!body.ok()) return body.error();
  auto username = string_member(body.value(), "username");
  if (!username.ok()) return username.error();
  // Read without string_member, so one message covers a missing and a non-string password, and NUL
  // is not checked here.
  const auto* password = body.value().contains("password") ? &body.value()["password"] : nullptr;
  if (password == nullptr || !password->is_string()) {
    return fail(Failure::invalid_input, "Field 'password' must be a string");
  }
  const std::string& name = username.value();
  if (name.empty() || count_code_points(name) > max_username_characters ||
      has_control_character(name)) {
    return fail(Failure::invalid_input,
                "Username must be 1 to 150 characters without control characters");
  }
  const auto& secret = password->get_ref<const std::string&>();
  // Measured in bytes, not characters: four two-byte characters make 8 bytes and pass.
  if (secret.size() < min_password_bytes || secret.size() > max_password_bytes) {
    return fail(Failure::invalid_input, "Password must be 8 to 1024 bytes long");
  }
  // A cheap look first spares a hash for a taken name; the unique index still decides races.
  auto existing = services.storage.find_account(name);
  if (!existing.ok()) return existing.error();
  if (existing.value()) return fail(Failure::conflict, "Username already registered");
  auto hash = services.hasher.hash(secret);
  if (!hash.ok()) return hash.error();
  auto account = services.storage.create_account(name, hash.value(), context.now_millis);
  if (!account.ok()) return account.error();
  // Echoes the username as the created account holds it.
  std::string reply = "{\"id\":" + std::to_string(account.value().id) + ",\"username\":";
  append_json_string(reply, account.value().username);
  reply += '}';
  return Reply{http::status::created, std::move(reply)};
}

Result<Reply> list_notes(std::int64_t account, Services& services) {
  auto notes = services.storage.list_notes(account);
  if (!notes.ok()) return notes.error();
  // Reserve estimate: 2 for the brackets plus each note's text plus 128 for keys, id and
  // timestamps; notes with 10 and 20 bytes of text give 2 + 138 + 148 = 288.
  std::size_t size = 2;
  for (const Note& note : notes.value()) size += note.title.size() + note.content.size() + 128;
  std::string body;
  body.reserve(size);  // one allocation for the whole list, escapes aside
  body += '[';
  for (const Note& note : notes.value()) {
    // Anything past the opening bracket means a note is already written and needs a comma first.
    if (body.size() > 1) body += ',';
    append_note(body, note);
  }
  body += ']';
  return Reply{http::status::ok, std::move(body)};
}

// What a request's handler hands its reply to; may be called from the storage's writer thread.
using Finish = std::function<void(Result<Reply>)>;

// Turns a stored note into the reply with `status`, or passes the failure on.
Completion<Note> reply_with_note(http::status status, Finish finish) {
  // The lambda owns the Finish and runs on whichever thread the storage completes on.
  return [status, finish = std::move(finish)](Result<Note> note) {
    if (!note.ok()) return finish(note.error());
    finish(Reply{status, note_body(note.value())});
  };
}

// Invalid input finishes at once on the calling thread; valid input finishes when the storage
// completes, with 201 and the stored note.
void create_note(const Request& request, std::int64_t account, const RequestContext& context,
                 Services& services, Finish finish) {
  auto input = read_note_input(request);
  if (!input.ok()) return finish(input.error());
  services.storage.create_note_async(account, std::move(input.value().title),
                                     std::move(input.value().content), context.now_millis,
                                     reply_with_note(http::status::created, std::move(finish)));
}

Result<std::int64_t> read_note_id(std::string_view text) {
  const ParsedId parsed = parse_note_id(text);
  // A well-formed id too large to exist is simply absent.
  if (parsed.overflow) return fail(Failure::not_found, "Note not found");
  if (!parsed.id) return fail(Failure::invalid_input, "Note id must be a positive integer");
  return *parsed.id;
}

void update_note(const Request& request, std::int64_t account, std::string_view id_text,
                 const RequestContext& context, Services& services, Finish finish) {
  // The id is checked before the body, so a bad id answers without parsing JSON.
  auto id = read_note_id(id_text);
  if (!id.ok()) return finish(id.error());
  auto input = read_note_input(request);
  if (!input.ok()) return finish(input.error());
  services.storage.update_note_async(account, id.value(), std::move(input.value().title),
                                     std::move(input.value().content), context.now_millis,
                                     reply_with_note(http::status::ok, std::move(finish)));
}

void delete_note(std::int64_t account, std::string_view id_text, Services& services,
                 Finish finish) {
  auto id = read_note_id(id_text);
  if (!id.ok()) return finish(id.error());
  services.storage.delete_note_async(account, id.value(),
                                     [finish = std::move(finish)](Status deleted) {
                                       if (!deleted.ok()) return finish(deleted.error());
                                       // A delete returns no note, so success is an empty 204.
                                       finish(Reply{http::status::no_content, {}});
                                     });
}

// A failed storage check is answered with that failure's status instead of ok.
Result<Reply> health(Services& services) {
  auto checked = services.storage.check();
  if (!checked.ok()) return checked.error();
  return Reply{http::status::ok, "{\"status\":\"ok\"}"};
}

enum class Route { unknown, health, token, registration, notes, note };

struct RouteMatch {
  Route route = Route::unknown;
  // Points into the request target, so it is only valid while the request lives.
  std::string_view note_id;
};

// /health lies outside the prefix; everything else must start with it. With prefix /api,
// /api/notes/42 gives Route::note with id "42", while /api/notes/ and /api/notes/42/ give unknown.
RouteMatch match_route(std::string_view path, const std::string& prefix) {
  if (path == "/health") return {Route::health, {}};
  if (!path.starts_with(prefix)) return {};
  path.remove_prefix(prefix.size());
  if (path == "/token") return {Route::token, {}};
  if (path == "/register") return {Route::registration, {}};
  if (path == "/notes") return {Route::notes, {}};
  constexpr std::string_view notes_slash = "/notes/";
  if (path.starts_with(notes_slash) && path.size() > notes_slash.size() &&
      path.find('/', notes_slash.size()) == std::string_view::npos) {
    return {Route::note, path.substr(notes_slash.size())};
  }
  return {};
}

// Text for the Allow header of a 405; it must list the same methods method_allowed accepts.
const char* allowed_methods(Route route) {
  switch (route) {
    case Route::health:
      return "GET";
    case Route::token:
    case Route::registration:
      return "POST";
    case Route::notes:
      return "GET, POST";
    case Route::note:
      return "PUT, DELETE";
    case Route::unknown:
      break;
  }
  return "";
}

// Runs only after method_allowed passed, so a notes request that is not GET is POST, and a note
// request that is not PUT is DELETE.
void dispatch(const Request& request, const RouteMatch& match, const RequestContext& context,
              Services& services, Finish finish) {
  const http::verb method = request.method();
  switch (match.route) {
    case Route::health:
      return finish(health(services));
    case Route::token:
      return finish(sign_in(request, context, services));
    case Route::registration:
      return finish(register_account(request, context, services));
    case Route::notes:
    case Route::note:
      break;
    case Route::unknown:
      return finish(fail(Failure::not_found, "Not Found"));
  }
  // Only the note routes need a token; the routes above answer without one.
  auto account = authenticate(request, context, services);
  if (!account.ok()) return finish(account.error());
  if (match.route == Route::notes) {
    if (method == http::verb::get) return finish(list_notes(account.value(), services));
    return create_note(request, account.value(), context, services, std::move(finish));
  }
  if (method == http::verb::put) {
    return update_note(request, account.value(), match.note_id, context, services,
                       std::move(finish));
  }
  delete_note(account.value(), match.note_id, services, std::move(finish));
}

bool method_allowed(Route route, http::verb method) {
  switch (route) {
    case Route::health:
      return method == http::verb::get;
    case Route::token:
    case Route::registration:
      return method == http::verb::post;
    case Route::notes:
      return method == http::verb::get || method == http::verb::post;
    case Route::note:
      return method == http::verb::put || method == http::verb::delete_;
    case Route::unknown:
      return true;  // answered 404 instead
  }
  return false;
}

Response make_response(http::status status, std::string body, const HeaderList& headers) {
  // 11 means HTTP/1.1; handle_request overwrites it with the request's own version.
  Response response{status, 11};
  for (const auto& [name, value] : headers) response.set(name, value);
  // A 204 carries neither a body nor a Content-Length.
  if (status == http::status::no_content) return response;
  response.set(http::field::content_type, "application/json");
  response.body() = std::move(body);
  // Fills in Content-Length for the body just set.
  response.prepare_payload();
  return response;
}

Response reply_response(Result<Reply> reply, std::string_view origin, const CorsPolicy& cors) {
  if (reply.ok()) {
    return make_response(reply.value().status, std::move(reply.value().body),
                         cors.response_headers(origin));
  }
  Response response =
      make_response(status_for(reply.error().kind), detail_body(reply.error().detail),
                    cors.response_headers(origin));
  if (reply.error().kind == Failure::unauthorized) {
    // Names the scheme a client should retry with.
    response.set(http::field::www_authenticate, "Bearer");
  }
  return response;
}

}  // namespace

Response error_response(http::status status, const std::string& detail, std::string_view origin,
                        const CorsPolicy& cors) {
  return make_response(status, detail_body(detail), cors.response_headers(origin));
}

// Picks a lane from the route and the storage's mode alone, before the body is read. With quick
// reads but no queued writes, a GET stays on the network thread while a PUT goes to database
// workers; health and unknown paths follow the same rules.
Lane lane_for(const Request& request, const Services& services) {
  const std::string_view target = request.target();
  const Route route =
      match_route(target.substr(0, target.find('?')), services.settings.prefix).route;
  if (route == Route::token || route == Route::registration) return Lane::password_workers;
  if (!services.storage.quick_reads()) return Lane::database_workers;
  if (request.method() == http::verb::get || services.storage.queued_writes()) {
    return Lane::network_thread;
  }
  return Lane::database_workers;
}

void handle_request(const Request& request, const RequestContext& context, Services& services,
                    Respond respond) {
  const std::string_view target = request.target();
  const std::string_view path = target.substr(0, target.find('?'));
  const std::string_view origin = request[http::field::origin];
  const RouteMatch match = match_route(path, services.settings.prefix);
  const unsigned version = request.version();
  const bool keep_alive = request.keep_alive();
  // Captures respond by reference, so it is only used before this function returns.
  auto send = [&respond, version, keep_alive](Response response) {
    response.version(version);
    response.keep_alive(keep_alive);
    respond(std::move(response));
  };

  // A plain OPTIONS without these headers falls through to the method check and gets 405.
  const bool preflight = request.method() == http::verb::options && !origin.empty() &&
                         request.count(http::field::access_control_request_method) > 0;
  // Unknown paths are refused before the preflight test, preflights included.
  if (match.route == Route::unknown) {
    return send(error_response(http::status::not_found, "Not Found", origin, services.cors));
  }
  // Answered before the method check, since OPTIONS is in no route's list.
  if (preflight) {
    return send(
        make_response(http::status::no_content, {}, services.cors.preflight_headers(origin)));
  }
  if (!method_allowed(match.route, request.method())) {
    auto response = error_response(http::status::method_not_allowed, "Method Not Allowed", origin,
                                   services.cors);
    response.set(http::field::allow, allowed_methods(match.route));
    return send(std::move(response));
  }
  // The reply may come after this function returns: it keeps its own copies of what it needs.
  dispatch(request, match, context, services,
           [respond = std::move(respond), origin = std::string(origin), version, keep_alive,
            &services](Result<Reply> reply) {
             // services is captured by reference, so the Services must outlive any reply the
             // storage delivers later.
             Response response = reply_response(std::move(reply), origin, services.cors);
             response.version(version);
             response.keep_alive(keep_alive);
             respond(std::move(response));
           });
}

// The promise lives in this frame until get returns, so the reference the callback captures stays
// valid for its one set_value.
Response handle_request(const Request& request, const RequestContext& context, Services& services) {
  std::promise<Response> answered;
  auto response = answered.get_future();
  handle_request(request, context, services,
                 [&answered](Response reply) { answered.set_value(std::move(reply)); });
  return response.get();
}

}  // namespace notes
