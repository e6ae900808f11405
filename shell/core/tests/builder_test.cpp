/*
 * Checks Builder with a random source that yields fixed bytes, so the bridge key is predictable.
 * Creation fails when the source fails. The command handler defaults to answering no command and
 * returns to that when given an empty handler. Document-start scripts come as bridge script, then
 * global API scripts, then plugin scripts in registration order.
 */
#include "shell/core/builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace shell {
namespace {

// The Z85 reference vector, twice: 16 bytes that encode to "HelloWorldHelloWorld".
constexpr unsigned char reference_bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B,
                                             0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};

bool reference_random(std::span<unsigned char> buffer) {
  // Refuses any other length; make_builder dereferences the result unchecked, so these tests rely
  // on create asking for exactly sixteen bytes.
  if (buffer.size() != sizeof reference_bytes) return false;
  std::memcpy(buffer.data(), reference_bytes, buffer.size());
  return true;
}

Builder make_builder() { return *Builder::create(reference_random); }

Plugin plugin_named(std::string name, std::vector<std::string> scripts) {
  // The handler accepts every call; only the name and scripts matter to these tests.
  return Plugin{std::move(name), std::move(scripts), [](Call&) { return true; }};
}

TEST(Builder, BridgeKeyIsSixteenRandomBytesInZ85) {
  EXPECT_EQ(make_builder().bridge_key(), "HelloWorldHelloWorld");
}

TEST(Builder, FailingRandomSourceGivesNoBuilder) {
  EXPECT_FALSE(Builder::create([](std::span<unsigned char>) { return false; }).has_value());
}

TEST(Builder, DefaultHandlerAnswersNoCommandAndIsReplacedByTheApplicationHandler) {
  Builder builder = make_builder();
  Call call{"greet", nlohmann::json::object(), [](Reply) {}, {}};
  // false means no command was handled.
  EXPECT_FALSE(builder.command_handler()(call));

  int calls = 0;
  builder.set_command_handler([&](Call&) { return ++calls, true; });
  EXPECT_TRUE(builder.command_handler()(call));
  EXPECT_EQ(calls, 1);

  // An empty handler must not leave the builder with a handler that throws when called.
  builder.set_command_handler(nullptr);
  EXPECT_FALSE(builder.command_handler()(call));
}

TEST(Builder, DocumentStartScriptsRunBridgeFirstThenGlobalApiThenPluginsInOrder) {
  Builder builder = make_builder();
  builder.register_plugin(plugin_named("opener", {"opener-1", "opener-2"}));
  builder.register_plugin(plugin_named("second", {"second-1"}));
  const std::vector<std::string> global_api = {"api-1", "api-2"};

  // With no bridge script set, nothing stands in for it at the front of the list.
  EXPECT_EQ(builder.document_start_scripts(global_api),
            (std::vector<std::string>{"api-1", "api-2", "opener-1", "opener-2", "second-1"}));

  builder.set_bridge_script("bridge");
  EXPECT_EQ(
      builder.document_start_scripts(global_api),
      (std::vector<std::string>{"bridge", "api-1", "api-2", "opener-1", "opener-2", "second-1"}));
  ASSERT_EQ(builder.plugins().size(), 2u);
  EXPECT_EQ(builder.plugins()[0].name, "opener");
}

}  // namespace
}  // namespace shell
