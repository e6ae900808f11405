// Dispatch of bridge calls with the generated tables and the application's real `greet` handler.

#include "shell/core/dispatch.h"

#include <gtest/gtest.h>

#include "host/src/greet.h"

namespace shell {
namespace {

using nlohmann::json;

// This is the key dispatch_call is configured with, and by default the key every call carries. The
// wrong-key test varies only the call's copy.
constexpr const char* key = "0123456789abcdefghij";
// This suffix is appended after the name by host::handle_app_command. Every expected greeting is
// built from it.
const std::string greeting_tail = "! This greeting comes from the native host.";

// Counts how often the reply callback ran and keeps the last reply. The fixture clears it before
// each call, so the count is per call.
struct Recorded {
  int replies = 0;
  Reply last;
};

// Answers "title" only and records what dispatch handed it.
struct WindowGroup {
  std::vector<std::string> seen;
  size_t scope_entries = 0;
  // The lambda captures this, so the WindowGroup must stay at its address while the plugin is in
  // use. The fixture declares window before plugins for that reason. The command and scope size
  // are recorded before the title check, so unanswered commands such as is_visible still appear in
  // seen. Returning false makes dispatch reply "Command <name> not found" with the plugin-local
  // name.
  Plugin plugin() {
    return {"window", {}, [this](Call& call) {
              seen.push_back(call.command);
              scope_entries = call.scope.allow.size();
              if (call.command != "title") return false;
              call.respond(Reply::success("zavadavodeda"));
              return true;
            }};
  }
};

class Dispatch : public ::testing::Test {
 protected:
  // Both label arguments are "main", which is the only window that the generated grants name.
  // Every argument can be overridden per call, which lets the tests send a wrong key or a remote
  // origin.
  DispatchOutcome call(std::string command, CallArgs args, std::string call_key = key,
                       PageOrigin origin = PageOrigin::local_page()) {
    // Cleared first so that replies counts only the callback runs caused by this call.
    recorded = {};
    IncomingCall incoming{std::move(command),
                          std::move(args),
                          std::move(call_key),
                          std::move(origin),
                          "main",
                          "main",
                          [this](Reply reply) {
                            ++recorded.replies;
                            recorded.last = std::move(reply);
                          }};
    // The tables, plugins and handler are passed by pointer. This is why a test can replace
    // plugins[1].handle or edit tables after construction and have the next call see the change.
    return dispatch_call({key, &tables, &plugins, &handler}, std::move(incoming));
  }

  PermissionTables tables = make_permission_tables();
  WindowGroup window;
  // The "opener" entry never answers. Granted opener commands therefore come back "not found"
  // unless a test swaps in its own handle.
  std::vector<Plugin> plugins{window.plugin(), {"opener", {}, [](Call&) { return false; }}};
  // Non-plugin commands such as greet are routed to this handler.
  CommandHandler handler = host::handle_app_command;
  Recorded recorded;
};

// Every case, success or failure, must give DispatchOutcome::answered and exactly one reply.
// Command names match exactly, so case changes or a trailing space give "not found". Plugin names
// absent from the tables, including those with an extra "|" part, are refused by the ACL using the
// full name. Granted names that no group answers give "not found" with the plugin-local name. For
// greet, extra keys are ignored and the name is inserted verbatim. Non-object args report a
// missing key, and a bytes payload gets its own message.
TEST_F(Dispatch, AnswersEachCallOnceWithTheExpectedReply) {
  const std::string invalid = "invalid args `name` for command `greet`: ";
  struct Case {
    std::string command;
    CallArgs args;
    bool ok;
    json value;
  } cases[] = {
      {"greet", json{{"name", "World"}}, true, "Hello, World" + greeting_tail},
      {"greet", json{{"name", ""}}, true, "Hello, " + greeting_tail},
      {"greet", json{{"name", " <b>\"x\"</b> "}}, true, "Hello,  <b>\"x\"</b> " + greeting_tail},
      {"greet", json{{"name", "Мир"}, {"extra", 1}}, true, "Hello, Мир" + greeting_tail},
      {"greet", json{{"name", 5}}, false,
       invalid + "invalid type: integer `5`, expected a borrowed string"},
      {"greet", json{{"name", -7}}, false,
       invalid + "invalid type: integer `-7`, expected a borrowed string"},
      {"greet", json{{"name", 1.5}}, false,
       invalid + "invalid type: floating point `1.5`, expected a borrowed string"},
      {"greet", json{{"name", 5.0}}, false,
       invalid + "invalid type: floating point `5.0`, expected a borrowed string"},
      {"greet", json{{"name", nullptr}}, false,
       invalid + "invalid type: unit value, expected a borrowed string"},
      {"greet", json{{"name", true}}, false,
       invalid + "invalid type: boolean `true`, expected a borrowed string"},
      {"greet", json{{"name", false}}, false,
       invalid + "invalid type: boolean `false`, expected a borrowed string"},
      {"greet", json{{"name", json::array()}}, false,
       invalid + "invalid type: sequence, expected a borrowed string"},
      {"greet", json{{"name", json::object()}}, false,
       invalid + "invalid type: map, expected a borrowed string"},
      {"greet", json::object(), false, invalid + "command greet missing required key name"},
      {"greet", json::array({"World"}), false, invalid + "command greet missing required key name"},
      {"greet", json("World"), false, invalid + "command greet missing required key name"},
      {"greet", std::vector<unsigned char>{1, 2}, false,
       invalid +
           "command greet expected a value for key name but the IPC call used a bytes payload"},
      {"Greet", json{{"name", "x"}}, false, "Command Greet not found"},
      {"GREET", json{{"name", "x"}}, false, "Command GREET not found"},
      {"greet ", json{{"name", "x"}}, false, "Command greet  not found"},
      {"", json::object(), false, "Command  not found"},
      {"plugin:window|title", json::object(), true, "zavadavodeda"},
      {"plugin:window|set_title", json{{"title", "x"}}, false,
       "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:nobody|title", json::object(), false,
       "Command plugin:nobody|title not allowed by ACL"},
      {"plugin:window", json::object(), false, "Command plugin:window not allowed by ACL"},
      {"plugin:window|title|x", json::object(), false,
       "Command plugin:window|title|x not allowed by ACL"},
      {"plugin:opener|open_path", json{{"path", "/"}}, false,
       "Command plugin:opener|open_path not allowed by ACL"},
      // Granted, but no group answers it: the plugin's own command name is reported.
      {"plugin:tray|new", json::object(), false, "Command new not found"},
      {"plugin:window|is_visible", json::object(), false, "Command is_visible not found"},
      {"plugin:opener|open_url", json{{"url", "https://x/"}}, false, "Command open_url not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, c.args), DispatchOutcome::answered) << c.command;
    // Exactly one reply per call; a second reply or no reply would both fail here.
    EXPECT_EQ(recorded.replies, 1) << c.command;
    EXPECT_EQ(recorded.last.ok, c.ok) << c.command;
    EXPECT_EQ(recorded.last.value, c.value) << c.command;
  }
}

// The window plugin receives only the text after the bar, for example "title", not the full name.
// Its scope is empty because the generated tables give a global scope only to the opener.
TEST_F(Dispatch, PluginsSeeTheirOwnCommandNameAndScope) {
  call("plugin:window|title", json::object());
  call("plugin:window|is_visible", json::object());
  EXPECT_EQ(window.seen, (std::vector<std::string>{"title", "is_visible"}));
  EXPECT_EQ(window.scope_entries, 0u);
  // Refused calls never reach a plugin.
  call("plugin:window|set_title", json::object());
  EXPECT_EQ(window.seen.size(), 2u);

  Call* seen = nullptr;
  size_t opener_scope = 0;
  // Replacing handle after construction takes effect because dispatch reads the plugins through a
  // pointer.
  plugins[1].handle = [&](Call& c) {
    seen = &c;
    opener_scope = c.scope.allow.size();
    c.respond(Reply::success(nullptr));
    return true;
  };
  call("plugin:opener|open_url", json{{"url", "https://x/"}});
  EXPECT_NE(seen, nullptr);
  // Four entries come from the opener's global allow scope: the mailto, tel, http and https URL
  // patterns.
  EXPECT_EQ(opener_scope, 4u);
  EXPECT_TRUE(recorded.last.ok);
}

// The wrong keys are: empty, identical except for the case of the last character, one character
// longer, and a single character. Each is dropped with no reply, so the key has to match exactly,
// whichever command is named.
TEST_F(Dispatch, WrongKeyIsDroppedWithoutReply) {
  const std::string keys[] = {"", "0123456789abcdefghiJ", "0123456789abcdefghij0", "x"};
  for (const std::string& wrong : keys) {
    for (const char* command : {"greet", "plugin:window|title", "plugin:window|set_title"}) {
      EXPECT_EQ(call(command, json{{"name", "x"}}, wrong), DispatchOutcome::dropped) << command;
      EXPECT_EQ(recorded.replies, 0) << command;
    }
  }
  // Dropped calls never reach a plugin.
  EXPECT_TRUE(window.seen.empty());
}

// The generated grants are for local pages only. A remote page is therefore refused every plugin
// command with the ACL message, including names no group answers. greet is not a plugin command
// and still reaches the handler.
TEST_F(Dispatch, RemotePagesAreRefusedEveryPluginCommandButMayGreet) {
  const auto remote = PageOrigin::remote_page("http://127.0.0.1:8000/");
  for (const char* command : {"plugin:window|title", "plugin:opener|open_url", "plugin:tray|new"}) {
    call(command, json::object(), key, remote);
    EXPECT_EQ(recorded.last.value, "Command " + std::string(command) + " not allowed by ACL");
  }
  call("greet", json{{"name", "x"}}, key, remote);
  EXPECT_TRUE(recorded.last.ok);
  EXPECT_TRUE(window.seen.empty());
}

// Only the exact lowercase "plugin:" prefix counts. The group is the text up to the first bar, and
// the command is the text up to the next bar or the end. Anything after a second bar is dropped,
// and a missing bar gives an empty command.
TEST(SplitPluginCommand, TakesTheTextBetweenTheFirstTwoBars) {
  struct Case {
    const char* name;
    bool plugin;
    const char* group;
    const char* command;
  } cases[] = {
      {"plugin:window|title", true, "window", "title"},
      {"plugin:window|title|more", true, "window", "title"},
      {"plugin:window", true, "window", ""},
      {"plugin:|x", true, "", "x"},
      {"plugin:", true, "", ""},
      {"Plugin:window|title", false, "", ""},
      {"greet", false, "", ""},
  };
  for (const Case& c : cases) {
    auto parts = split_plugin_command(c.name);
    ASSERT_EQ(parts.has_value(), c.plugin) << c.name;
    if (!parts) continue;
    EXPECT_EQ(parts->plugin, c.group);
    EXPECT_EQ(parts->command, c.command);
  }
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// A page is local only with the http scheme, the exact host and no port. A path, query or fragment
// may follow. A longer host that merely starts with the local name is not local. For non-local
// pages the address is kept verbatim in url.
TEST(PageOrigin, OnlyTheExactLocalOriginIsLocal) {
  struct Case {
    const char* address;
    bool local;
  } cases[] = {
      {"http://zavadavodeda.localhost", true},
      {"http://zavadavodeda.localhost/", true},
      {"http://zavadavodeda.localhost/notes?x#y", true},
      {"http://zavadavodeda.localhost?x", true},
      {"http://zavadavodeda.localhost.evil.example/", false},
      {"http://zavadavodeda.localhost:8080/", false},
      {"https://zavadavodeda.localhost/", false},
      {"http://127.0.0.1:8765/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) {
    PageOrigin origin = page_origin_of(c.address);
    EXPECT_EQ(origin.local, c.local) << c.address;
    if (!origin.local) {
      EXPECT_EQ(origin.url, c.address);
    }
  }
}

// A valid message is an object with string "cmd" and "key" fields. "args" becomes JSON, and
// "bytes" must be an array of integers in 0..255 and becomes a byte vector. Empty, truncated or
// invalid UTF-8 text, a non-object, a missing or non-string field, and bytes out of range or not
// an array all make the parse fail.
TEST(WireCall, ParsesTheBridgeScriptsMessagesAndRefusesOtherShapes) {
  auto call = parse_wire_call(R"({"cmd":"greet","key":"k","args":{"name":"W"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "greet");
  EXPECT_EQ(call->key, "k");
  EXPECT_EQ(std::get<json>(call->args), (json{{"name", "W"}}));

  auto bytes = parse_wire_call(R"({"cmd":"c","key":"k","bytes":[0,255,7]})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<std::vector<unsigned char>>(bytes->args),
            (std::vector<unsigned char>{0, 255, 7}));
  // Without arguments the call gets an empty object, as `invoke(cmd)` sends.
  EXPECT_EQ(std::get<json>(parse_wire_call(R"({"cmd":"c","key":"k"})")->args), json::object());

  for (const char* bad :
       {"", "null", "[]", R"({"cmd":"c"})", R"({"key":"k"})", R"({"cmd":1,"key":"k"})",
        R"({"cmd":"c","key":"k","bytes":[256]})", R"({"cmd":"c","key":"k","bytes":[-1]})",
        R"({"cmd":"c","key":"k","bytes":"x"})", "{\"cmd\":\"c\",\"key\":\"k\"", "\xff"}) {
    EXPECT_FALSE(parse_wire_call(bad)) << bad;
  }
  // wire_reply writes an object with "ok" and "value" fields, for failures as well as successes.
  EXPECT_EQ(json::parse(wire_reply(Reply::success("Hello"))),
            (json{{"ok", true}, {"value", "Hello"}}));
  EXPECT_EQ(json::parse(wire_reply(Reply::failure("no"))), (json{{"ok", false}, {"value", "no"}}));
  // Invalid UTF-8 from a handler is replaced rather than failing the reply.
  EXPECT_NO_THROW(json::parse(wire_reply(Reply::success(std::string("a\xff")))));
}

}  // namespace
}  // namespace shell
