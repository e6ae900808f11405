/*
 * Checks the application context that the build generates. For the host configuration it checks
 * identity, package, the single window, page settings, packaging resources and the default icon.
 * It also checks that a version which fails to parse makes construction throw. Last, it checks
 * that a configuration setting every kind of value comes through translated, with left-out window
 * keys at their defaults.
 */
#include "shell/core/app_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "generated_app_context.h"

// Built from test configurations; the first carries a package version text that parse_semver
// rejects.
shell::AppContext make_bad_version_context(const shell::AssetBundle& assets);
shell::AppContext make_every_kind_context(const shell::AssetBundle& assets);

namespace {

class HostContext : public ::testing::Test {
 protected:
  // context is declared before config, so it is built first; config is a reference into it and
  // would bind to an unbuilt member if the order were swapped.
  shell::AppContext context = make_app_context(host_asset_bundle());
  const shell::AppConfig& config = context.config;
};

TEST_F(HostContext, IdentityAndPackage) {
  EXPECT_EQ(config.identity.product_name, "zavadavodeda");
  EXPECT_EQ(config.identity.version, "0.1.0");
  EXPECT_EQ(config.identity.identifier, "com.vezized.zavadavodeda");
  EXPECT_EQ(config.package.name, "zavadavodeda");
  // The version arrives parsed: the text "0.1.0" becomes major 0, minor 1, patch 0, with no
  // pre-release or build.
  EXPECT_EQ(config.package.version, (shell::SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(config.package.authors, std::vector<std::string>{"you"});
  EXPECT_FALSE(config.package.description.empty());
  EXPECT_EQ(config.package.description.find('\n'), std::string::npos);
  EXPECT_EQ(config.package.build_name, "zavadavodeda");
  // context.assets points at the very bundle the context was made from.
  EXPECT_EQ(context.assets, &host_asset_bundle());
}

TEST_F(HostContext, TheOneWindowEntry) {
  ASSERT_EQ(config.windows.size(), 1u);
  const shell::WindowConfig& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "zavadavodeda");
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_EQ(w.title_bar_style, shell::TitleBarStyle::visible);
  EXPECT_EQ(w.scroll_bar_style, shell::ScrollBarStyle::default_style);

  // Each pair holds true when the switch has its expected value; switches expected off are
  // negated, so one loop checks them all and names any failing key.
  const std::pair<std::string_view, bool> switches[] = {
      {"create", w.create},
      {"center", !w.center},
      {"resizable", w.resizable},
      {"maximizable", w.maximizable},
      {"minimizable", w.minimizable},
      {"closable", w.closable},
      {"fullscreen", !w.fullscreen},
      {"maximized", !w.maximized},
      {"visible", w.visible},
      {"focus", w.focus},
      {"focusable", w.focusable},
      {"decorations", w.decorations},
      {"shadow", w.shadow},
      {"transparent", !w.transparent},
      {"alwaysOnTop", !w.always_on_top},
      {"alwaysOnBottom", !w.always_on_bottom},
      {"skipTaskbar", !w.skip_taskbar},
      {"contentProtected", !w.content_protected},
      {"visibleOnAllWorkspaces", !w.visible_on_all_workspaces},
      {"zoomHotkeysEnabled", !w.zoom_hotkeys_enabled},
      {"incognito", !w.incognito},
      {"useHttpsScheme", !w.use_https_scheme},
      {"javascriptDisabled", !w.javascript_disabled},
      {"browserExtensionsEnabled", !w.browser_extensions_enabled},
      {"dragDropEnabled", w.drag_drop_enabled},
      {"hiddenTitle", !w.hidden_title},
      {"acceptFirstMouse", !w.accept_first_mouse},
      {"disableInputAccessoryView", !w.disable_input_accessory_view},
      {"allowLinkPreview", w.allow_link_preview},
  };
  for (const auto& [key, as_expected] : switches) EXPECT_TRUE(as_expected) << key;

  // True here means the optional field was given a value; the host configuration leaves all of
  // these unset.
  const std::pair<std::string_view, bool> not_set[] = {
      {"devtools", w.devtools.has_value()},
      {"x", w.x.has_value()},
      {"y", w.y.has_value()},
      {"minWidth", w.min_width.has_value()},
      {"minHeight", w.min_height.has_value()},
      {"maxWidth", w.max_width.has_value()},
      {"maxHeight", w.max_height.has_value()},
      {"preventOverflow", w.prevent_overflow.has_value()},
      {"userAgent", w.user_agent.has_value()},
      {"windowClassname", w.window_classname.has_value()},
      {"theme", w.theme.has_value()},
      {"trafficLightPosition", w.traffic_light_position.has_value()},
      {"tabbingIdentifier", w.tabbing_identifier.has_value()},
      {"additionalBrowserArgs", w.additional_browser_args.has_value()},
      {"windowEffects", w.window_effects.has_value()},
      {"parent", w.parent.has_value()},
      {"proxyUrl", w.proxy_url.has_value()},
      {"backgroundColor", w.background_color.has_value()},
      {"backgroundThrottling", w.background_throttling.has_value()},
      {"dataDirectory", w.data_directory.has_value()},
      {"dataStoreIdentifier", w.data_store_identifier.has_value()},
  };
  for (const auto& [key, is_set] : not_set) EXPECT_FALSE(is_set) << key;
  // Every key of the table is covered above, as a value, a switch or a "not set".
  EXPECT_EQ(7 + std::size(switches) + std::size(not_set), shell::kWindowKeys.size());
}

TEST_F(HostContext, PageSettingsAndPackaging) {
  EXPECT_FALSE(config.page.content_security_policy);
  EXPECT_FALSE(config.page.dev_content_security_policy);
  EXPECT_FALSE(config.page.freeze_prototype);
  EXPECT_FALSE(config.page.isolation);
  EXPECT_FALSE(config.page.asset_protocol.enabled);
  EXPECT_TRUE(config.page.asset_protocol.allowed_paths.empty());
  EXPECT_TRUE(config.page.extra_headers.empty());
  EXPECT_TRUE(config.page.global_page_api);
  EXPECT_EQ(config.frontend_folder, "../src");
  EXPECT_TRUE(config.plugins.empty());
  EXPECT_EQ(
      config.packaging.icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));

  const shell::ExecutableResources& resources = config.packaging.resources;
  EXPECT_EQ(resources.icon_resource_id, 32512);
  // The four-part record takes major, minor and patch with a zero fourth part, so 0.1.0 becomes
  // {0, 1, 0, 0}.
  EXPECT_EQ(resources.version_record.file_version, (std::array<std::uint16_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(resources.version_record.product_version, (std::array<std::uint16_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(resources.version_record.company_name, "vezized");
  EXPECT_EQ(resources.version_record.file_description, "zavadavodeda");
  EXPECT_EQ(resources.version_record.file_version_text, "0.1.0");
  EXPECT_EQ(resources.version_record.product_name, "zavadavodeda");
  EXPECT_EQ(resources.version_record.product_version_text, "0.1.0");
  EXPECT_EQ(resources.manifest_dependency.name, "Microsoft.Windows.Common-Controls");
  EXPECT_EQ(resources.manifest_dependency.public_key_token, "6595b64144ccf1df");
}

TEST_F(HostContext, DefaultWindowIconIsAnOpaqueNoteOnClearGround) {
  const auto& rgba = config.default_window_icon.rgba;
  ASSERT_EQ(rgba.size(), 16u * 16u * 4u);
  // Pixels run 16 per row at 4 bytes each, alpha last: (7, 7) is at (7 * 16 + 7) * 4 + 3 = 479.
  auto alpha = [&](int x, int y) { return rgba[(y * 16 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(15, 15), 0);
  EXPECT_EQ(alpha(7, 7), 255);
  // Mostly blue in the middle of the page.
  const auto* middle = &rgba[(7 * 16 + 7) * 4];
  // Byte 2 of a pixel is blue and byte 0 is red.
  EXPECT_GT(middle[2], middle[0]);
}

TEST(AppContext, UnparsableVersionMakesTheConstructorThrow) {
  // Only std::runtime_error is caught. Returning normally reaches FAIL, and any other exception
  // type escapes to the test runner as an error.
  try {
    make_bad_version_context(host_asset_bundle());
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    // parse_semver's message quotes the input, so "0.1" with its quotes shows that the failing
    // text reached the exception.
    EXPECT_NE(std::string(error.what()).find("\"0.1\""), std::string::npos) << error.what();
  }
}

}  // namespace

namespace {

// A configuration that sets a value of every kind the generator translates.
TEST(AppContext, GeneratorTranslatesEveryKindOfValue) {
  shell::AppContext context = make_every_kind_context(host_asset_bundle());
  const shell::AppConfig& config = context.config;
  EXPECT_EQ(config.package.version, (shell::SemVer{1, 2, 3, "rc.1", "b5"}));
  // Pre-release and build stay as joined identifier text but do not enter the numeric record:
  // 1.2.3-rc.1+b5 gives {1, 2, 3, 0}.
  EXPECT_EQ(config.packaging.resources.version_record.file_version,
            (std::array<std::uint16_t, 4>{1, 2, 3, 0}));
  EXPECT_EQ(config.page.content_security_policy, "default-src 'self'");
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Headers are compared as an ordered list of name and value pairs, so their order matters.
  EXPECT_EQ(config.page.extra_headers, (Headers{{"X-One", "1"}, {"X-Two", "two"}}));
  ASSERT_EQ(config.plugins.size(), 1u);
  // Plugin settings stay raw JSON and are compared as parsed values, so key order and spacing in
  // the source do not matter.
  EXPECT_EQ(config.plugins.at("opener"),
            nlohmann::json::parse(R"({"requireLiteralLeadingDot": false, "list": [1, "a"]})"));

  ASSERT_EQ(config.windows.size(), 2u);
  const shell::WindowConfig& w = config.windows[0];
  EXPECT_EQ(w.label, "second");
  // The Cyrillic text, escaped quote and backslash exercise string escaping; the \? escape keeps
  // the expected text from forming a trigraph.
  EXPECT_EQ(w.title, "Заметки \"quoted\" \\ ?\?=");
  // Fractional and negative numbers come through as written: 1024.5, -10, 0.25.
  EXPECT_EQ(w.width, 1024.5);
  EXPECT_EQ(w.height, 1000);
  EXPECT_EQ(w.x, -10);
  EXPECT_EQ(w.y, 0.25);
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.devtools, true);
  EXPECT_FALSE(w.prevent_overflow);  // null: explicitly not set
  EXPECT_EQ(w.theme, shell::Theme::dark);
  EXPECT_EQ(w.traffic_light_position, (shell::Position{8, 12}));
  EXPECT_EQ(w.window_effects, (std::vector<std::string>{"mica", "blur"}));
  EXPECT_EQ(w.background_color, (shell::Color{0x10, 0x20, 0x30, 0x40}));
  EXPECT_EQ(w.background_throttling, shell::BackgroundThrottling::suspend);
  EXPECT_EQ(w.data_store_identifier,
            (std::array<std::uint8_t, 16>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                          0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_EQ(w.title_bar_style, shell::TitleBarStyle::overlay);
  EXPECT_EQ(w.scroll_bar_style, shell::ScrollBarStyle::fluent_overlay);
  EXPECT_EQ(w.user_agent, "Agent/1.0");

  // Keys a window entry leaves out keep their defaults.
  const shell::WindowConfig& third = config.windows[1];
  EXPECT_EQ(third.label, "third");
  EXPECT_EQ(third.background_color, (shell::Color{0xAB, 0xCD, 0xEF, 0xFF}));
  EXPECT_EQ(third.width, 800);
  EXPECT_TRUE(third.resizable);
  EXPECT_FALSE(third.theme);
}

}  // namespace
