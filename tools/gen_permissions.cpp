// Resolves the application's capability against the permission catalogue and writes the
// permission tables as a C++ source file, so that nothing is parsed or resolved at run time.
//
//   gen_permissions OUTPUT.cpp CAPABILITY.json FAMILY.json...
//
// A family file: {"family": "core:app", "commands": [...], "default": [...],
//                 "scopes": {"<permission>": {"allow": [...], "deny": [...]}}}
// Every command gets "allow-<command>" and "deny-<command>" ("_" written as "-"). Default-set
// members are permission names of the family, or qualified names ("core:path:default").

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// A permission either grants or denies one command, or, when command is empty, carries scope
// entries in allow and deny; allows is read only for command permissions.
struct Permission {
  std::string command;  // empty: scope entries only
  bool allows = true;
  json allow = json::array();
  json deny = json::array();
};

struct Family {
  std::string name;
  std::vector<std::string> default_set;
  // Map key is the bare permission name such as "allow-exit"; the map sorts by name, so order
  // keeps the catalogue order used when the catalogue table is written.
  std::map<std::string, Permission> permissions;  // by name
  std::vector<std::string> order;                 // permission names in catalogue order
};

struct Tables {
  // Each time resolution reaches an allow permission its count rises by one, also when two sets
  // reach the same permission; the generated code appends the grants that many times.
  std::map<std::string, int> allowed;  // full command name -> number of grants
  std::set<std::string> denied;
  std::map<std::string, std::pair<json, json>> scopes;  // plugin -> allow, deny
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

json read_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  return json::parse(in);
}

// Only the permission name is rewritten: "set_title" becomes "set-title", while
// Permission::command keeps "set_title".
std::string permission_text(std::string command) {
  std::replace(command.begin(), command.end(), '_', '-');
  return command;
}

// "core:app" is addressed on the bridge as "plugin:app|..."; any other family by its own name.
std::string plugin_of(const std::string& family) {
  // "core:" is five characters, so "core:app" yields "app" and "plugin:app|exit" later; "fs" stays
  // "fs".
  return family.starts_with("core:") ? family.substr(5) : family;
}

Family load_family(const std::string& path) {
  json file = read_json(path);
  Family family;
  family.name = file.at("family").get<std::string>();
  family.default_set = file.at("default").get<std::vector<std::string>>();
  // A repeated name fails the load; commands "a_b" and "a-b" both produce "allow-a-b" and collide,
  // as would a scope named like a generated permission.
  auto add = [&](const std::string& name, Permission permission) {
    if (!family.permissions.emplace(name, std::move(permission)).second) {
      fail(family.name + ": permission " + name + " defined twice");
    }
    family.order.push_back(name);
  };
  for (const auto& command : file.at("commands")) {
    std::string name = command.get<std::string>();
    add("allow-" + permission_text(name), {name, true});
    add("deny-" + permission_text(name), {name, false});
  }
  // The scopes object is optional, and each scope entry may omit allow or deny, which then count
  // as empty arrays.
  const json scopes = file.value("scopes", json::object());
  for (const auto& [name, entries] : scopes.items()) {
    add(name,
        {"", true, entries.value("allow", json::array()), entries.value("deny", json::array())});
  }
  return family;
}

class Resolver {
 public:
  explicit Resolver(std::map<std::string, Family> families) : families_(std::move(families)) {}

  // Splits at the last colon, so "core:path:default" means family "core:path", name "default".
  // visiting holds the chain of sets currently being expanded: a set that reaches itself fails,
  // but the same permission reached along two separate paths is applied twice.
  void resolve(const std::string& qualified, Tables& tables, std::set<std::string>& visiting) {
    auto colon = qualified.rfind(':');
    if (colon == std::string::npos) fail("permission " + qualified + " names no family");
    std::string family_name = qualified.substr(0, colon);
    std::string name = qualified.substr(colon + 1);
    auto family = families_.find(family_name);
    if (family == families_.end()) fail("unknown permission family " + family_name);
    if (!visiting.insert(qualified).second) fail("permission set cycle through " + qualified);
    // "default" is tested before any lookup, so it always expands the family's default set rather
    // than a permission of that name.
    if (name == "default") {
      for (const auto& member : family->second.default_set) {
        // A member without a colon belongs to this family: "allow-exit" in "core:app" becomes
        // "core:app:allow-exit".
        resolve(member.find(':') == std::string::npos ? family_name + ":" + member : member, tables,
                visiting);
      }
    } else {
      auto permission = family->second.permissions.find(name);
      if (permission == family->second.permissions.end()) fail("unknown permission " + qualified);
      apply(plugin_of(family_name), permission->second, tables);
    }
    // Removing the name on the way out is what lets a sibling set reach it again without a false
    // cycle.
    visiting.erase(qualified);
  }

  const std::map<std::string, Family>& families() const { return families_; }

 private:
  // Scope permissions merge into one row per plugin; command permissions count as grants or join
  // the deny set under "plugin:<plugin>|<command>".
  static void apply(const std::string& plugin, const Permission& permission, Tables& tables) {
    if (permission.command.empty()) {
      auto& row = tables.scopes[plugin];
      // The row starts as a pair of nulls; turning both into arrays here makes each list an array
      // even when this permission supplies entries for only one.
      if (row.first.is_null()) row = {json::array(), json::array()};
      for (const auto& entry : permission.allow) row.first.push_back(entry);
      for (const auto& entry : permission.deny) row.second.push_back(entry);
      return;
    }
    std::string full = "plugin:" + plugin + "|" + permission.command;
    if (permission.allows) {
      ++tables.allowed[full];
    } else {
      // denied is a set, so denying the same command twice leaves one entry.
      tables.denied.insert(full);
    }
  }

  std::map<std::string, Family> families_;
};

// Mirrors the run-time glob parser closely enough to refuse what it would refuse.
void check_label_pattern(const std::string& pattern) {
  int depth = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && ++i == pattern.size()) fail("pattern ends in \\: " + pattern);
    if (pattern[i] == '[') depth = 1;
    if (pattern[i] == ']') depth = 0;
  }
  if (depth) fail("unclosed [ in pattern " + pattern);
}

// Dumping a JSON string gives the text quoted and escaped by JSON rules, which is written into the
// generated source as a string literal.
std::string literal(const std::string& text) { return json(text).dump(); }

// The braced list keeps a trailing comma, as in {"a", "b", }, which C++ initializer lists accept;
// an empty vector gives {}.
std::string string_list(const std::vector<std::string>& items) {
  std::string out = "{";
  for (const auto& item : items) out += literal(item) + ", ";
  return out + "}";
}

// Each scope entry is embedded as its JSON text and parsed again when the generated tables are
// built.
std::string json_literal(const json& value) {
  return "nlohmann::json::parse(" + literal(value.dump()) + ")";
}

// windows is required; webviews, remote and local are optional. All label patterns are checked
// before any output, so a bad pattern writes nothing.
std::string write_tables(const Resolver& resolver, const Tables& tables, const json& capability) {
  std::vector<std::string> windows = capability.at("windows").get<std::vector<std::string>>();
  std::vector<std::string> webviews = capability.value("webviews", std::vector<std::string>{});
  std::vector<std::string> remotes = capability.value("remote", std::vector<std::string>{});
  bool local = capability.value("local", false);
  for (const auto& pattern : windows) check_label_pattern(pattern);
  for (const auto& pattern : webviews) check_label_pattern(pattern);

  std::ostringstream out;
  out << "// Generated by gen_permissions from the capability and the permission catalogue.\n"
      << "#include \"shell/core/permissions.h\"\n\nnamespace shell {\nnamespace {\n\n"
      << "std::vector<Wildcard> labels(std::initializer_list<const char*> patterns) {\n"
      << "  std::vector<Wildcard> parsed;\n"
      << "  for (const char* pattern : patterns) "
         "parsed.push_back(Wildcard::parse_glob(pattern).value());\n"
      << "  return parsed;\n}\n\n"
      << "// The capability's grants: one for its local origin, one per remote URL pattern.\n"
      << "std::vector<Grant> capability_grants() {\n  std::vector<Grant> grants;\n";
  // The local grant has no URL; each remote pattern adds one more grant with the same window and
  // webview labels.
  if (local) {
    out << "  grants.push_back({true, std::nullopt, labels(" << string_list(windows) << "), labels("
        << string_list(webviews) << "), std::nullopt});\n";
  }
  for (const auto& remote : remotes) {
    out << "  grants.push_back({false, Wildcard::parse_url(" << literal(remote) << "), labels("
        << string_list(windows) << "), labels(" << string_list(webviews) << "), std::nullopt});\n";
  }
  out << "  return grants;\n}\n\n}  // namespace\n\n"
      << "PermissionTables make_permission_tables() {\n  PermissionTables tables;\n"
      << "  const std::vector<Grant> grants = capability_grants();\n";
  // Each permission reached adds the capability's grants once under its command.
  out << "  const std::pair<const char*, int> allowed[] = {\n";
  // Entries come out in sorted command order, each with its grant count.
  for (const auto& [name, count] : tables.allowed) {
    out << "      {" << literal(name) << ", " << count << "},\n";
  }
  out << "  };\n  for (auto [name, times] : allowed) {\n    auto& row = tables.allowed[name];\n"
      << "    for (int i = 0; i < times; ++i) row.insert(row.end(), grants.begin(), "
         "grants.end());\n"
      << "  }\n";
  // Every denied command receives the full list of capability grants, including any of the same
  // command also counted as allowed.
  for (const auto& name : tables.denied)
    out << "  tables.denied[" << literal(name) << "] = grants;\n";
  for (const auto& [plugin, row] : tables.scopes) {
    out << "  tables.global_scopes[" << literal(plugin) << "] = {";
    for (const auto* list : {&row.first, &row.second}) {
      out << "{";
      for (const auto& entry : *list) out << json_literal(entry) << ", ";
      out << "}, ";
    }
    out << "};\n";
  }
  // Every loaded family is listed, whether or not the capability reached it, with its permissions
  // in catalogue order.
  out << "  tables.catalogue = {\n";
  for (const auto& [name, family] : resolver.families()) {
    out << "      {" << literal(name) << ",\n       " << string_list(family.default_set)
        << ",\n       {";
    for (const auto& permission_name : family.order) {
      const Permission& permission = family.permissions.at(permission_name);
      out << "{" << literal(permission_name) << ", " << literal(permission.command) << ", "
          << (permission.allows ? "true" : "false") << "}, ";
    }
    out << "}},\n";
  }
  out << "  };\n  return tables;\n}\n\n}  // namespace shell\n";
  return out.str();
}

}  // namespace

// Exits 2 on a usage error, 1 on any thrown error, 0 after writing the file.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: gen_permissions OUTPUT.cpp CAPABILITY.json FAMILY.json...\n";
    return 2;
  }
  try {
    std::map<std::string, Family> families;
    // All families load before the capability is read, so a qualified default-set member may name
    // a family given in a later file.
    for (int i = 3; i < argc; ++i) {
      Family family = load_family(argv[i]);
      std::string name = family.name;
      if (!families.emplace(name, std::move(family)).second) fail("family " + name + " twice");
    }
    json capability = read_json(argv[2]);
    Resolver resolver(std::move(families));
    Tables tables;
    for (const auto& set : capability.at("permissions")) {
      // Each top-level set gets a fresh cycle chain, so naming the same set twice in the
      // capability applies it twice rather than failing.
      std::set<std::string> visiting;
      resolver.resolve(set.get<std::string>(), tables, visiting);
    }
    std::string source = write_tables(resolver, tables, capability);
    // The output file is opened only after generation succeeds, so an earlier failure leaves it
    // untouched.
    std::ofstream out(argv[1]);
    out << source;
    if (!out) fail(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "gen_permissions: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
