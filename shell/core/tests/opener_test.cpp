// The link opener's commands through dispatch, with the generated tables. The system side records
// what it was asked to open instead of starting programs; the window tests use the real one.

#include "shell/core/opener.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/core/dispatch.h"
#include "shell/core/page_scripts.h"

namespace shell {
namespace {

using nlohmann::json;

// This is the key dispatch is configured with, and every call in this file carries it.
constexpr const char* key = "0123456789abcdefghij";

// Implements the four OpenerSystem callbacks. The first three record what they were asked to open
// or reveal and return failure, where nullopt means success. The fourth runs a task. An opened URL
// is recorded with " with <program>" when a program was given.
struct RecordingSystem {
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> revealed;
  std::optional<std::string> failure;
  std::thread::id task_thread;

  OpenerSystem system() {
    return {[this](const std::string& url, const std::optional<std::string>& with) {
              opened.push_back(url + (with ? " with " + *with : ""));
              return failure;
            },
            [this](const std::string& path, const std::optional<std::string>&) {
              opened.push_back(path);
              return failure;
            },
            [this](const std::vector<std::string>& paths) {
              revealed.push_back(paths);
              return failure;
            },
            // A real thread, joined at once, so the test sees where tasks run.
            [this](std::function<void()> task) {
              // Capturing by reference works here because the thread is joined before this
              // callback returns.
              std::thread worker([&] {
                task_thread = std::this_thread::get_id();
                task();
              });
              worker.join();
            }};
  }
};

class Opener : public ::testing::Test {
 protected:
  // Passes a null command handler, so only plugin commands can be answered. The reply count is
  // asserted inside the helper, which means every call in this file must get exactly one reply.
  Reply call(std::string command, json args) {
    Reply reply;
    int replies = 0;
    IncomingCall incoming{std::move(command),
                          std::move(args),
                          key,
                          PageOrigin::local_page(),
                          "main",
                          "main",
                          [&](Reply r) {
                            ++replies;
                            reply = std::move(r);
                          }};
    dispatch_call({key, &tables, &plugins, nullptr}, std::move(incoming));
    EXPECT_EQ(replies, 1);
    return reply;
  }

  PermissionTables tables = make_permission_tables();
  RecordingSystem recording;
  // Only the opener group is registered. The {true} option turns on the link interception script,
  // as the InterceptionScript test shows.
  std::vector<Plugin> plugins{make_opener_plugin(recording.system(), {true})};
};

// The global opener scope allows mailto, tel, http and https URLs, so ftp and file addresses are
// refused with the URL in the message. A null "with" acts as absent. A string "with" is refused
// even for an allowed URL, and the program is appended to the message. Wrong argument types or a
// missing url are reported before any system call.
TEST_F(Opener, OpensOnlyUrlsTheScopeAllows) {
  struct Case {
    json args;
    bool ok;
    json value;
  } cases[] = {
      {{{"url", "https://example.com/a?b#c"}}, true, nullptr},
      {{{"url", "mailto:someone@example.com"}}, true, nullptr},
      {{{"url", "tel:+79001234567"}}, true, nullptr},
      {{{"url", "http://example.com/"}, {"with", nullptr}}, true, nullptr},
      {{{"url", "ftp://example.com/"}}, false, "Not allowed to open url ftp://example.com/"},
      {{{"url", "file:///etc/passwd"}}, false, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "https://example.com/"}, {"with", "firefox"}},
       false,
       "Not allowed to open url https://example.com/ with firefox"},
      {{{"url", "https://example.com/"}, {"with", "inAppBrowser"}},
       false,
       "Not allowed to open url https://example.com/ with inAppBrowser"},
      {json::object(), false,
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {{{"url", 7}},
       false,
       "invalid args `url` for command `open_url`: invalid type: integer `7`, expected a string"},
      {{{"url", "https://x/"}, {"with", true}},
       false,
       "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a "
       "string"},
  };
  for (const Case& c : cases) {
    Reply reply = call("plugin:opener|open_url", c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.args;
    EXPECT_EQ(reply.value, c.value) << c.args;
  }
  // Only the four allowed calls reach the system, in case order. Refused calls never record
  // anything.
  EXPECT_EQ(recording.opened,
            (std::vector<std::string>{"https://example.com/a?b#c", "mailto:someone@example.com",
                                      "tel:+79001234567", "http://example.com/"}));
  // Opening runs through the task callback, so it happens on the worker thread and not on the
  // caller's thread.
  EXPECT_NE(recording.task_thread, std::this_thread::get_id());
}

TEST_F(Opener, SystemFailuresAndOtherCommands) {
  // A failure string returned by the system becomes the reply value with ok false.
  recording.failure = "No such file or directory (os error 2)";
  Reply reply = call("plugin:opener|open_url", {{"url", "https://example.com/"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "No such file or directory (os error 2)");

  recording.failure.reset();
  EXPECT_TRUE(call("plugin:opener|reveal_item_in_dir", {{"paths", {"/tmp/a", "/tmp/b"}}}).ok);
  EXPECT_EQ(recording.revealed.back(), (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", "/tmp/a"}}).value,
            "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string "
            "\"/tmp/a\", expected a sequence");
  // An empty paths array fails without calling reveal, as the final count of one reveal shows.
  EXPECT_FALSE(call("plugin:opener|reveal_item_in_dir", {{"paths", json::array()}}).ok);
  // open_path has no grant in the generated tables.
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", "/tmp"}}).value,
            "Command plugin:opener|open_path not allowed by ACL");
  EXPECT_EQ(recording.revealed.size(), 1u);
}

TEST_F(Opener, OpenPathHonoursPathEntriesWhenGranted) {
  // This grants open_path by copying open_url's grant list. The call is then allowed, but it is
  // still refused by scope, because the opener scope holds only url entries.
  tables.allowed["plugin:opener|open_path"] = tables.allowed.at("plugin:opener|open_url");
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", "/tmp"}}).value,
            "Not allowed to open path /tmp");
  tables.global_scopes["opener"].allow.push_back({{"path", "/tmp/*"}});
  EXPECT_TRUE(call("plugin:opener|open_path", {{"path", "/tmp/notes.txt"}}).ok);
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", "/tmp/x"}, {"with", "gedit"}}).value,
            "Not allowed to open path /tmp/x with gedit");
  EXPECT_EQ(recording.opened, (std::vector<std::string>{"/tmp/notes.txt"}));
}

// The link interception script is added to init_scripts only when the option is true.
// bridge_script embeds the key as a double-quoted string.
TEST(OpenerPlugin, InterceptionScriptOnlyWhenSwitchedOn) {
  EXPECT_EQ(make_opener_plugin({}, {true}).init_scripts,
            (std::vector<std::string>{std::string(link_interception_script())}));
  EXPECT_TRUE(make_opener_plugin({}, {false}).init_scripts.empty());
  EXPECT_NE(bridge_script("KEYKEYKEYKEYKEYKEY12").find("\"KEYKEYKEYKEYKEYKEY12\""),
            std::string::npos);
}

// Paths are grouped under their parent directory in first-seen order. A repeated "/a/x" appears
// once, and "/top" falls under "/".
TEST(GroupByParent, OneGroupPerFolderInFirstSeenOrder) {
  FolderItems groups = group_by_parent({"/a/x", "/b/y", "/a/z", "/a/x", "/top"});
  FolderItems expected = {{"/a", {"/a/x", "/a/z"}}, {"/b", {"/b/y"}}, {"/", {"/top"}}};
  EXPECT_EQ(groups, expected);
}

}  // namespace
}  // namespace shell
