// Feeds arbitrary requests to the request handler over a real SQLite database and checks that
// every answer is a known status with a JSON body (or none for 204).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "service/src/handler.h"

namespace {

struct World {
  World() {
    folder = std::filesystem::temp_directory_path() /
             ("notes-handler-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto opened = notes::open_storage("sqlite://" + (folder / "notes.db").string(), 1);
    if (!opened.ok()) std::abort();
    storage = std::move(opened.value());
    // One account with a note, so that authenticated paths are reachable with a known token.
    auto account = storage->create_account("fuzz", hasher.hash("password-1").value(), 0);
    storage->create_note(account.value().id, "t", "c", 0).value();
    token = notes::new_access_token();
    if (!storage->store_token(notes::token_digest(token), account.value().id, 0, INT64_MAX).ok()) {
      std::abort();
    }
  }
  ~World() { std::filesystem::remove_all(folder); }

  std::filesystem::path folder;
  notes::Settings settings;
  notes::CorsPolicy cors{settings.allowed_origins};
  notes::PasswordHasher hasher{1, 8192, 1, 4};
  notes::SignInLimiter limiter{1000000, 1000000, 1000};
  notes::TokenCache tokens{64};
  std::unique_ptr<notes::Storage> storage;
  std::string token;
};

const notes::http::verb methods[] = {notes::http::verb::get, notes::http::verb::post,
                                     notes::http::verb::put, notes::http::verb::delete_,
                                     notes::http::verb::options};
const char* const paths[] = {"/token", "/register", "/notes", "/notes/"};
const char* const content_types[] = {"application/json", "application/x-www-form-urlencoded",
                                     "text/plain", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size < 2) return 0;
  // Byte 0 picks the method, path, content type and whether to send the token; byte 1 splits
  // the rest into a path suffix and the body.
  const std::uint8_t pick = data[0];
  const std::size_t split = std::min<std::size_t>(data[1] % 16, size - 2);
  const std::string suffix(reinterpret_cast<const char*>(data + 2), split);
  const std::string body(reinterpret_cast<const char*>(data + 2 + split), size - 2 - split);

  const std::string target = world.settings.prefix + paths[(pick >> 3) % 4] + suffix;
  if (target.find_first_of(" \r\n") != std::string::npos) return 0;  // not a request line
  notes::Request request{methods[pick % 5], target, 11};
  if (const char* type = content_types[(pick >> 5) % 4]; *type) request.set("Content-Type", type);
  if (pick & 0x80) request.set("Authorization", "Bearer " + world.token);
  request.set("Origin", "http://zavadavodeda.localhost");
  request.body() = body;
  request.prepare_payload();

  notes::Services services{world.settings, world.cors,    *world.storage,
                           world.hasher,   world.limiter, world.tokens};
  const notes::Response response =
      notes::handle_request(request, notes::RequestContext{"127.0.0.1", 1000}, services);

  static const std::set<unsigned> known = {200, 201, 204, 401, 404, 405, 409, 415, 422, 429};
  if (!known.count(response.result_int())) std::abort();
  if (response.result_int() == 204) return 0;
  const auto parsed = nlohmann::json::parse(response.body(), nullptr, false);
  if (parsed.is_discarded()) std::abort();
  return 0;
}
