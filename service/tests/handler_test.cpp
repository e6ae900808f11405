// The request handler over a real SQLite database in a temporary folder.
#include "service/src/handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

namespace notes {
namespace {

// Equals the one origin that default Settings allow, so requests carrying it get it back in
// Access-Control-Allow-Origin.
constexpr const char* app_origin = "http://zavadavodeda.localhost";

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name includes the random seed and the test name, so separate tests and repeated
    // runs never share a database file.
    folder_ =
        std::filesystem::temp_directory_path() /
        ("notes-handler-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run that stopped before TearDown could remove them.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    auto opened = open_storage("sqlite://" + (folder_ / "notes.db").string(), 4);
    ASSERT_TRUE(opened.ok()) << opened.error().detail;
    storage_ = std::move(opened.value());
    // Services is given the opened storage, so it can only be built here; std::optional lets it be
    // built late and destroyed before storage_.
    services_.emplace(Services{settings_, cors_, *storage_, hasher_, limiter_, tokens_});
  }
  void TearDown() override {
    // Services was given *storage_, so it goes first, and the folder is deleted only after the
    // storage object is gone.
    services_.reset();
    storage_.reset();
    std::filesystem::remove_all(folder_);
  }

  Response call(http::verb method, const std::string& path, const std::string& body = {},
                const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    // The path is placed under settings_.prefix, so tests name routes like "/notes"; 11 is
    // HTTP/1.1 in Beast's version numbering.
    Request request{method, settings_.prefix + path, 11};
    for (const auto& [name, value] : headers) request.set(name, value);
    request.body() = body;
    // Sets Content-Length from the body, as a real request would have it.
    request.prepare_payload();
    // The fixed address and the now_ clock make timestamps and per-address limits deterministic.
    return handle_request(request, RequestContext{"127.0.0.1", now_}, *services_);
  }

  // Registers with a JSON body, then signs in through /token with a form body, and returns the
  // access_token from that answer.
  std::string sign_up(const std::string& name) {
    const auto registered =
        call(http::verb::post, "/register",
             nlohmann::json{{"username", name}, {"password", "password-1"}}.dump(), json_);
    EXPECT_EQ(registered.result(), http::status::created) << registered.body();
    const auto token =
        call(http::verb::post, "/token", "username=" + name + "&password=password-1", form_);
    EXPECT_EQ(token.result(), http::status::ok) << token.body();
    return nlohmann::json::parse(token.body())["access_token"];
  }

  std::vector<std::pair<std::string, std::string>> with_token(const std::string& token) {
    return {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
  }

  const std::vector<std::pair<std::string, std::string>> json_ = {
      {"Content-Type", "application/json"}};
  const std::vector<std::pair<std::string, std::string>> form_ = {
      {"Content-Type", "application/x-www-form-urlencoded"}};
  std::filesystem::path folder_;
  Settings settings_;
  // Member initialisation follows declaration order, so settings_ must stay declared above cors_,
  // which reads settings_.allowed_origins.
  CorsPolicy cors_{settings_.allowed_origins};
  PasswordHasher hasher_{1, 8192, 2, 16};
  SignInLimiter limiter_{10, 100, 60000};
  TokenCache tokens_{16};
  std::unique_ptr<Storage> storage_;
  std::optional<Services> services_;
  // Milliseconds since the epoch; 1700000000000 is 2023-11-14T22:13:20.000Z, which the timestamp
  // checks below build on.
  std::int64_t now_ = 1700000000000;
};

TEST_F(HandlerTest, NoteLifecycle) {
  const std::string token = sign_up("ann");
  // One millisecond later, so created_at ends in ".001Z" and shows millisecond precision.
  now_ += 1;
  const auto created = call(http::verb::post, "/notes",
                            R"({"title":"Привет","content":"line\nline"})", with_token(token));
  ASSERT_EQ(created.result(), http::status::created) << created.body();
  const auto note = nlohmann::json::parse(created.body());
  EXPECT_EQ(note["title"], "Привет");
  EXPECT_EQ(note["content"], "line\nline");
  EXPECT_EQ(note["created_at"], "2023-11-14T22:13:20.001Z");

  // Plus 1000 ms gives updated_at 22:13:21.001, a different value from created_at.
  now_ += 1000;
  const std::string path = "/notes/" + std::to_string(note["id"].get<std::int64_t>());
  const auto updated =
      call(http::verb::put, path, R"({"title":"t","content":""})", with_token(token));
  ASSERT_EQ(updated.result(), http::status::ok);
  EXPECT_EQ(nlohmann::json::parse(updated.body())["updated_at"], "2023-11-14T22:13:21.001Z");

  const auto listed = call(http::verb::get, "/notes", {}, with_token(token));
  // The list must equal the update's answer exactly, so listing returns the stored state after the
  // update.
  EXPECT_EQ(nlohmann::json::parse(listed.body()),
            nlohmann::json::array({nlohmann::json::parse(updated.body())}));

  EXPECT_EQ(call(http::verb::delete_, path, {}, with_token(token)).result(),
            http::status::no_content);
  // A second delete of the same id is 404, not another 204.
  EXPECT_EQ(call(http::verb::delete_, path, {}, with_token(token)).result(),
            http::status::not_found);
  EXPECT_EQ(call(http::verb::get, "/notes", {}, with_token(token)).body(), "[]");
}

TEST_F(HandlerTest, RefusalsCarryStatusDetailAndCorsHeaders) {
  const std::string token = sign_up("bob");
  auto authorised = with_token(token);
  authorised.emplace_back("Origin", app_origin);
  struct Case {
    http::verb method;
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    http::status status;
  };
  // Each case expects its own status: an unknown path is 404, a wrong method 405, no Authorization
  // 401, broken or incomplete JSON 422, id 0 422, an id with no note 404, a name already taken
  // 409, a wrong password 401, and a JSON body for /token 415.
  const std::vector<Case> cases = {
      {http::verb::get, "/nowhere", "", authorised, http::status::not_found},
      {http::verb::delete_, "/notes", "", authorised, http::status::method_not_allowed},
      {http::verb::get, "/notes", "", {{"Origin", app_origin}}, http::status::unauthorized},
      {http::verb::post, "/notes", "{", authorised, http::status::unprocessable_entity},
      {http::verb::post, "/notes", R"({"title":"t"})", authorised,
       http::status::unprocessable_entity},
      {http::verb::put, "/notes/0", R"({"title":"t","content":"c"})", authorised,
       http::status::unprocessable_entity},
      {http::verb::put, "/notes/7", R"({"title":"t","content":"c"})", authorised,
       http::status::not_found},
      {http::verb::post,
       "/register",
       R"({"username":"bob","password":"password-2"})",
       {{"Content-Type", "application/json"}, {"Origin", app_origin}},
       http::status::conflict},
      {http::verb::post,
       "/token",
       "username=bob&password=wrong-password",
       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", app_origin}},
       http::status::unauthorized},
      {http::verb::post,
       "/token",
       R"({"username":"bob"})",
       {{"Content-Type", "application/json"}, {"Origin", app_origin}},
       http::status::unsupported_media_type},
  };
  for (const auto& c : cases) {
    const auto response = call(c.method, c.path, c.body, c.headers);
    EXPECT_EQ(response.result(), c.status) << c.path << " " << c.body;
    // With exceptions disabled, a body that is not JSON gives a discarded value, and the check
    // below fails instead of the whole loop aborting.
    const auto body = nlohmann::json::parse(response.body(), nullptr, false);
    EXPECT_TRUE(body.is_object() && body["detail"].is_string()) << response.body();
    EXPECT_EQ(response[http::field::access_control_allow_origin], app_origin) << c.path;
    // Credentials are never allowed, not even for the allowed origin.
    EXPECT_EQ(response.count(http::field::access_control_allow_credentials), 0u);
  }
  // A 405 for /notes names the methods that route accepts.
  EXPECT_EQ(call(http::verb::delete_, "/notes", "", authorised)[http::field::allow], "GET, POST");
}

TEST_F(HandlerTest, PreflightsAnswerTheAppOriginOnly) {
  const auto allowed = call(http::verb::options, "/notes/3", "",
                            {{"Origin", app_origin}, {"Access-Control-Request-Method", "PUT"}});
  // A preflight from the allowed origin is answered with 204 and the full lists of methods and
  // headers.
  EXPECT_EQ(allowed.result(), http::status::no_content);
  EXPECT_EQ(allowed[http::field::access_control_allow_origin], app_origin);
  EXPECT_EQ(allowed[http::field::access_control_allow_methods], "GET, POST, PUT, DELETE");
  EXPECT_EQ(allowed[http::field::access_control_allow_headers], "Authorization, Content-Type");

  const auto foreign =
      call(http::verb::options, "/notes/3", "",
           {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "PUT"}});
  // A preflight from any other origin gets no CORS headers, so the browser blocks the call.
  EXPECT_EQ(foreign.count(http::field::access_control_allow_origin), 0u);
  EXPECT_EQ(foreign.count(http::field::access_control_allow_methods), 0u);
}

// Writes from many threads share commits; every acknowledged write must be stored, refusals
// inside a shared commit must not undo the others, and the ids must stay distinct.
TEST_F(HandlerTest, ConcurrentWritesAreAllCommitted) {
  constexpr int threads = 8, notes_each = 40;
  // The owner is made directly in storage, skipping the handler, so only storage concurrency is
  // tested.
  auto owner = storage_->create_account("owner", "hash", now_);
  ASSERT_TRUE(owner.ok());
  std::vector<std::vector<Note>> created(threads);
  std::atomic<int> taken_name_wins{0}, conflicts{0};
  std::vector<std::thread> runners;
  for (int t = 0; t < threads; ++t) {
    runners.emplace_back([&, t] {
      // Every thread races to create the same name; exactly one may succeed and each other must
      // get a conflict.
      auto account = storage_->create_account("same-name", "hash", now_);
      if (account.ok())
        ++taken_name_wins;
      else if (account.error().kind == Failure::conflict)
        ++conflicts;
      for (int i = 0; i < notes_each; ++i) {
        // t*1000+i is unique because i stays below 40, so each acknowledged note can be found
        // again by its content.
        auto note =
            storage_->create_note(owner.value().id, "t", std::to_string(t * 1000 + i), now_);
        if (note.ok()) created[t].push_back(note.value());
        // An update of an id that does not exist fails inside a shared commit; the notes created
        // around it must survive.
        auto absent = storage_->update_note(owner.value().id, 999999, "x", "x", now_);
        EXPECT_FALSE(absent.ok());
      }
    });
  }
  for (auto& runner : runners) runner.join();
  EXPECT_EQ(taken_name_wins.load(), 1);
  EXPECT_EQ(conflicts.load(), threads - 1);

  auto listed = storage_->list_notes(owner.value().id);
  ASSERT_TRUE(listed.ok());
  // 8 threads × 40 notes = 320 stored notes.
  ASSERT_EQ(listed.value().size(), std::size_t{threads * notes_each});
  std::set<std::int64_t> ids;
  std::set<std::string> contents;
  for (const Note& note : listed.value()) {
    ids.insert(note.id);
    contents.insert(note.content);
  }
  EXPECT_EQ(ids.size(), listed.value().size());
  for (const auto& notes_of_thread : created) {
    ASSERT_EQ(notes_of_thread.size(), std::size_t{notes_each});
    // Each thread got all 40 acknowledgements, and every one of them appears in the list.
    for (const Note& note : notes_of_thread) EXPECT_TRUE(contents.count(note.content));
  }
}

}  // namespace
}  // namespace notes
