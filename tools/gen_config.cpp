// Writes the C++ source of the application context constructor from the project configuration
// file: every configured value becomes code, so the program reads no configuration at run time.
//
// gen_config --config FILE --output FILE [--function NAME]
//
// Window keys that the file does not name keep the defaults of shell::WindowConfig; unknown keys
// are rejected. The version text is parsed when the context is made, and a text that does not
// parse makes the constructor throw.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "codegen.h"
#include "shell/core/config.h"

using nlohmann::json;
using shell::WindowValueKind;

namespace {

struct Options {
  std::filesystem::path config;
  std::filesystem::path output;
  std::string function = "make_app_context";
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--config") {
      options.config = argv[i + 1];
    } else if (flag == "--output") {
      options.output = argv[i + 1];
    } else if (flag == "--function") {
      options.function = argv[i + 1];
    } else {
      throw std::runtime_error("unknown option " + flag);
    }
  }
  if (argc % 2 == 0 || options.config.empty() || options.output.empty()) {
    throw std::runtime_error("usage: gen_config --config FILE --output FILE [--function NAME]");
  }
  return options;
}

std::string literal(const std::string& text) { return codegen::string_literal(text); }

std::string number_literal(const json& value, const std::string& where) {
  if (!value.is_number()) throw std::runtime_error(where + ": expected a number");
  double number = value.get<double>();
  if (!std::isfinite(number)) throw std::runtime_error(where + ": expected a finite number");
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", number);
  std::string out = text;
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

const std::string& text_of(const json& value, const std::string& where) {
  if (!value.is_string()) throw std::runtime_error(where + ": expected a string");
  return value.get_ref<const std::string&>();
}

std::string text_list_literal(const json& value, const std::string& where) {
  if (!value.is_array()) throw std::runtime_error(where + ": expected a list of strings");
  std::string out = "std::vector<std::string>{";
  for (const json& item : value) out += literal(text_of(item, where)) + ", ";
  return out + "}";
}

std::string enum_literal(const json& value, const std::string& where, const std::string& type,
                         const std::vector<std::pair<std::string, std::string>>& names) {
  const std::string& text = text_of(value, where);
  for (const auto& [name, member] : names) {
    if (text == name) return type + "::" + member;
  }
  throw std::runtime_error(where + ": unknown value \"" + text + "\"");
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes written as pairs of hex digits, e.g. "ff8000" -> {255, 128, 0}.
std::vector<int> hex_bytes(std::string_view text, const std::string& where) {
  if (text.size() % 2 != 0) throw std::runtime_error(where + ": odd number of hex digits");
  std::vector<int> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = hex_digit(text[i]);
    int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) throw std::runtime_error(where + ": bad hex digit");
    bytes.push_back(high * 16 + low);
  }
  return bytes;
}

std::string color_literal(const json& value, const std::string& where) {
  const std::string& text = text_of(value, where);
  if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) {
    throw std::runtime_error(where + ": expected \"#rrggbb\" or \"#rrggbbaa\"");
  }
  std::vector<int> bytes = hex_bytes(std::string_view(text).substr(1), where);
  if (bytes.size() == 3) bytes.push_back(255);
  return "shell::Color{" + std::to_string(bytes[0]) + ", " + std::to_string(bytes[1]) + ", " +
         std::to_string(bytes[2]) + ", " + std::to_string(bytes[3]) + "}";
}

std::string identifier_literal(const json& value, const std::string& where) {
  const std::string& text = text_of(value, where);
  if (text.size() != 32) throw std::runtime_error(where + ": expected 32 hex digits");
  std::string out = "std::array<std::uint8_t, 16>{";
  for (int byte : hex_bytes(text, where)) out += std::to_string(byte) + ", ";
  return out + "}";
}

std::string position_literal(const json& value, const std::string& where) {
  if (!value.is_object() || value.size() != 2 || !value.contains("x") || !value.contains("y")) {
    throw std::runtime_error(where + ": expected {\"x\": number, \"y\": number}");
  }
  return "shell::Position{" + number_literal(value["x"], where) + ", " +
         number_literal(value["y"], where) + "}";
}

std::string value_literal(const shell::WindowKey& key, const json& value,
                          const std::string& where) {
  switch (key.kind) {
    case WindowValueKind::boolean:
      if (!value.is_boolean()) throw std::runtime_error(where + ": expected true or false");
      return value.get<bool>() ? "true" : "false";
    case WindowValueKind::number:
      return number_literal(value, where);
    case WindowValueKind::text:
      return "std::string(" + literal(text_of(value, where)) + ")";
    case WindowValueKind::theme:
      return enum_literal(value, where, "shell::Theme", {{"light", "light"}, {"dark", "dark"}});
    case WindowValueKind::title_bar_style:
      return enum_literal(
          value, where, "shell::TitleBarStyle",
          {{"visible", "visible"}, {"transparent", "transparent"}, {"overlay", "overlay"}});
    case WindowValueKind::scroll_bar_style:
      return enum_literal(value, where, "shell::ScrollBarStyle",
                          {{"default", "default_style"}, {"fluentOverlay", "fluent_overlay"}});
    case WindowValueKind::throttling:
      return enum_literal(
          value, where, "shell::BackgroundThrottling",
          {{"disabled", "disabled"}, {"suspend", "suspend"}, {"throttle", "throttle"}});
    case WindowValueKind::position:
      return position_literal(value, where);
    case WindowValueKind::color:
      return color_literal(value, where);
    case WindowValueKind::text_list:
      return text_list_literal(value, where);
    case WindowValueKind::identifier16:
      return identifier_literal(value, where);
  }
  throw std::runtime_error(where + ": unhandled value kind");
}

// The C++ type of a WindowConfig member, so the generated code can check the key table
// against the struct.
std::string member_type(const shell::WindowKey& key) {
  static const std::array<const char*, 11> kTypes = {
      "bool",
      "double",
      "std::string",
      "shell::Theme",
      "shell::TitleBarStyle",
      "shell::ScrollBarStyle",
      "shell::BackgroundThrottling",
      "shell::Position",
      "shell::Color",
      "std::vector<std::string>",
      "std::array<std::uint8_t, 16>",
  };
  std::string type = kTypes.at(static_cast<std::size_t>(key.kind));
  return key.optional ? "std::optional<" + type + ">" : type;
}

const shell::WindowKey* find_window_key(const std::string& name) {
  for (const shell::WindowKey& key : shell::kWindowKeys) {
    if (key.key == name) return &key;
  }
  return nullptr;
}

std::string window_code(const json& window, std::size_t index) {
  std::string where = "windows[" + std::to_string(index) + "]";
  if (!window.is_object()) throw std::runtime_error(where + ": expected an object");
  std::string code = "  {\n    shell::WindowConfig window;\n";
  for (const auto& [name, value] : window.items()) {
    const shell::WindowKey* key = find_window_key(name);
    if (!key) throw std::runtime_error(where + ": unknown window key \"" + name + "\"");
    std::string key_where = where + "." + name;
    if (value.is_null()) {
      if (!key->optional) throw std::runtime_error(key_where + ": this key cannot be unset");
      continue;
    }
    code += "    window." + std::string(key->member) + " = " +
            value_literal(*key, value, key_where) + ";\n";
  }
  return code + "    config.windows.push_back(std::move(window));\n  }\n";
}

const json& member(const json& object, const char* name, const std::string& where) {
  if (!object.is_object() || !object.contains(name)) {
    throw std::runtime_error(where + ": missing \"" + name + "\"");
  }
  return object.at(name);
}

void reject_unknown(const json& object, const std::vector<std::string>& known,
                    const std::string& where) {
  if (!object.is_object()) throw std::runtime_error(where + ": expected an object");
  for (const auto& [name, value] : object.items()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      throw std::runtime_error(where + ": unknown key \"" + name + "\"");
    }
  }
}

std::string optional_text(const json& value, const std::string& where) {
  return value.is_null() ? "std::nullopt" : literal(text_of(value, where));
}

bool boolean(const json& value, const std::string& where) {
  if (!value.is_boolean()) throw std::runtime_error(where + ": expected true or false");
  return value.get<bool>();
}

std::string page_code(const json& page) {
  reject_unknown(page,
                 {"contentSecurityPolicy", "devContentSecurityPolicy", "freezePrototype",
                  "isolation", "assetProtocol", "extraHeaders", "globalPageApi"},
                 "page");
  const json& assets = member(page, "assetProtocol", "page");
  reject_unknown(assets, {"enabled", "allowedPaths"}, "page.assetProtocol");
  std::string code;
  code += "  config.page.content_security_policy = " +
          optional_text(member(page, "contentSecurityPolicy", "page"), "page") + ";\n";
  code += "  config.page.dev_content_security_policy = " +
          optional_text(member(page, "devContentSecurityPolicy", "page"), "page") + ";\n";
  auto flag = [&](const char* name) {
    return boolean(member(page, name, "page"), std::string("page.") + name) ? "true" : "false";
  };
  code += std::string("  config.page.freeze_prototype = ") + flag("freezePrototype") + ";\n";
  code += std::string("  config.page.isolation = ") + flag("isolation") + ";\n";
  code += std::string("  config.page.global_page_api = ") + flag("globalPageApi") + ";\n";
  code += std::string("  config.page.asset_protocol.enabled = ") +
          (boolean(member(assets, "enabled", "page.assetProtocol"), "page.assetProtocol.enabled")
               ? "true"
               : "false") +
          ";\n";
  code += "  config.page.asset_protocol.allowed_paths = " +
          text_list_literal(member(assets, "allowedPaths", "page.assetProtocol"),
                            "page.assetProtocol.allowedPaths") +
          ";\n";
  const json& headers = member(page, "extraHeaders", "page");
  if (!headers.is_object()) throw std::runtime_error("page.extraHeaders: expected an object");
  for (const auto& [name, value] : headers.items()) {
    code += "  config.page.extra_headers.emplace_back(" + literal(name) + ", " +
            literal(text_of(value, "page.extraHeaders")) + ");\n";
  }
  return code;
}

// A blue note page with a folded corner and three white lines, on a transparent background.
std::array<std::uint8_t, 1024> draw_default_window_icon() {
  constexpr std::array<std::uint8_t, 4> kClear = {0, 0, 0, 0};
  constexpr std::array<std::uint8_t, 4> kPage = {0x2F, 0x6F, 0xD0, 0xFF};
  constexpr std::array<std::uint8_t, 4> kEdge = {0x1B, 0x45, 0x8C, 0xFF};
  constexpr std::array<std::uint8_t, 4> kFold = {0x9C, 0xC2, 0xF2, 0xFF};
  constexpr std::array<std::uint8_t, 4> kLine = {0xFF, 0xFF, 0xFF, 0xFF};
  std::array<std::uint8_t, 1024> rgba{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      std::array<std::uint8_t, 4> pixel = kClear;
      bool on_page = x >= 2 && x <= 13 && y >= 1 && y <= 14;
      bool in_corner = x >= 11 && y <= 3;
      if (on_page) pixel = (x == 2 || x == 13 || y == 1 || y == 14) ? kEdge : kPage;
      if (on_page && in_corner) pixel = (x - 10 > y) ? kClear : kFold;
      if (on_page && (y == 5 || y == 8 || y == 11) && x >= 4 && x <= (y == 11 ? 8 : 11)) {
        pixel = kLine;
      }
      for (int channel = 0; channel < 4; ++channel)
        rgba[(y * 16 + x) * 4 + channel] = pixel[channel];
    }
  }
  return rgba;
}

std::string generate(const json& config, const std::string& function) {
  reject_unknown(config,
                 {"identity", "windows", "page", "build", "packaging", "plugins", "package"},
                 "configuration");
  const json& identity = member(config, "identity", "configuration");
  reject_unknown(identity, {"productName", "version", "identifier", "publisher"}, "identity");
  auto identity_text = [&](const char* name) {
    return text_of(member(identity, name, "identity"), std::string("identity.") + name);
  };
  const std::string& product_name = identity_text("productName");
  const std::string& version = identity_text("version");

  std::string code = "// Generated by gen_config; do not edit.\n";
  code += "#include <cstdint>\n#include <optional>\n#include <stdexcept>\n#include <string>\n";
  code += "#include <type_traits>\n#include <utility>\n#include <variant>\n#include <vector>\n\n";
  code += "#include \"shell/core/app_context.h\"\n\n";
  for (const shell::WindowKey& key : shell::kWindowKeys) {
    code +=
        "static_assert(std::is_same_v<decltype(shell::WindowConfig::" + std::string(key.member) +
        "), " + member_type(key) + ">);\n";
  }
  code += "\nshell::AppContext " + function + "(const shell::AssetBundle& assets) {\n";
  code += "  shell::AppConfig config;\n";
  code += "  config.identity.product_name = " + literal(product_name) + ";\n";
  code += "  config.identity.version = " + literal(version) + ";\n";
  code += "  config.identity.identifier = " + literal(identity_text("identifier")) + ";\n";

  const json& windows = member(config, "windows", "configuration");
  if (!windows.is_array()) throw std::runtime_error("windows: expected a list");
  for (std::size_t i = 0; i < windows.size(); ++i) code += window_code(windows[i], i);

  code += page_code(member(config, "page", "configuration"));

  const json& build = member(config, "build", "configuration");
  reject_unknown(build, {"frontendFolder"}, "build");
  code += "  config.frontend_folder = " +
          literal(text_of(member(build, "frontendFolder", "build"), "build.frontendFolder")) +
          ";\n";

  const json& packaging = member(config, "packaging", "configuration");
  reject_unknown(packaging, {"icons"}, "packaging");
  code += "  config.packaging.icons = " +
          text_list_literal(member(packaging, "icons", "packaging"), "packaging.icons") + ";\n";

  const json& plugins = member(config, "plugins", "configuration");
  if (!plugins.is_object()) throw std::runtime_error("plugins: expected an object");
  for (const auto& [name, settings] : plugins.items()) {
    code += "  config.plugins.emplace(" + literal(name) + ", nlohmann::json::parse(" +
            literal(settings.dump()) + "));\n";
  }

  const json& package = member(config, "package", "configuration");
  reject_unknown(package, {"name", "authors", "description", "buildName"}, "package");
  code += "  config.package.name = " +
          literal(text_of(member(package, "name", "package"), "package.name")) + ";\n";
  code += "  config.package.authors = " +
          text_list_literal(member(package, "authors", "package"), "package.authors") + ";\n";
  code += "  config.package.description = " +
          literal(text_of(member(package, "description", "package"), "package.description")) +
          ";\n";
  code += "  config.package.build_name = " +
          literal(text_of(member(package, "buildName", "package"), "package.buildName")) + ";\n";

  // The version is parsed here, at run time, so that a bad version text is a start-up failure.
  code += "  auto parsed = shell::parse_semver(config.identity.version);\n";
  code += "  if (const auto* error = std::get_if<shell::SemVerError>(&parsed)) {\n";
  code += "    throw std::runtime_error(error->message);\n  }\n";
  code += "  config.package.version = std::get<shell::SemVer>(parsed);\n";
  code += "  const shell::SemVer& v = config.package.version;\n";
  code += "  auto& record = config.packaging.resources.version_record;\n";
  code +=
      "  record.file_version = {static_cast<std::uint16_t>(v.major), "
      "static_cast<std::uint16_t>(v.minor), static_cast<std::uint16_t>(v.patch), 0};\n";
  code += "  record.product_version = record.file_version;\n";
  code += "  record.company_name = " + literal(identity_text("publisher")) + ";\n";
  code += "  record.file_description = " + literal(product_name) + ";\n";
  code += "  record.file_version_text = " + literal(version) + ";\n";
  code += "  record.product_name = " + literal(product_name) + ";\n";
  code += "  record.product_version_text = " + literal(version) + ";\n";

  code += "  config.default_window_icon.rgba = {";
  std::array<std::uint8_t, 1024> icon = draw_default_window_icon();
  for (std::size_t i = 0; i < icon.size(); ++i) {
    if (i % 32 == 0) code += "\n     ";
    code += " " + std::to_string(icon[i]) + ",";
  }
  code += "\n  };\n";

  code += "  shell::AppContext context;\n";
  code += "  context.config = std::move(config);\n";
  code += "  context.assets = &assets;\n";
  code += "  context.permissions = shell::make_permission_tables();\n";
  code += "  return context;\n}\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = parse_options(argc, argv);
    json config = json::parse(codegen::read_file(options.config));
    codegen::write_if_changed(options.output, generate(config, options.function));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "gen_config: " << error.what() << "\n";
    return 1;
  }
}
