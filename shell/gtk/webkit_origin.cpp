#include "shell/gtk/webkit_origin.h"

#include <cstring>
#include <string_view>

#include "shell/core/asset_response.h"
#include "shell/core/local_origin.h"

namespace shell::gtk {

namespace {

bool equals_ignoring_case(const char* text, std::string_view expected) {
  // Comparing lengths first keeps a longer text from matching on its prefix, and a null scheme or
  // host never matches.
  return text && std::strlen(text) == expected.size() &&
         g_ascii_strncasecmp(text, expected.data(), expected.size()) == 0;
}

bool is_local_origin(GUri* uri) {
  // -1 means the URL names no port, which for http is 80, so a URL with port 8080 is refused.
  int port = g_uri_get_port(uri);
  return equals_ignoring_case(g_uri_get_scheme(uri), "http") &&
         equals_ignoring_case(g_uri_get_host(uri), local_origin_host) && (port == -1 || port == 80);
}

void refuse(SoupServerMessage* message) {
  // Every other host is refused, never forwarded: this endpoint must not be an open proxy.
  static constexpr std::string_view text =
      "this endpoint serves only http://zavadavodeda.localhost";
  soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
  soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, text.data(),
                                   text.size());
}

void answer(SoupServerMessage* message, HttpResponse response) {
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  // The body moves into the response without another copy of the decompressed file.
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      body);
  soup_message_body_append_bytes(soup_server_message_get_response_body(message), bytes);
  // Drops this function's reference; the response body keeps its own.
  g_bytes_unref(bytes);
}

void handle_request(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                    gpointer assets) {
  GUri* uri = soup_server_message_get_uri(message);
  if (!is_local_origin(uri)) return refuse(message);
  g_autofree char* url = g_uri_to_string(uri);
  answer(message, serve_asset(url, local_origin, *static_cast<const AssetBundle*>(assets)));
}

}  // namespace

LocalOriginServer::LocalOriginServer(ObjectPtr<SoupServer> server, unsigned port)
    : server_(std::move(server)), port_(port) {}

std::variant<std::unique_ptr<LocalOriginServer>, std::string> LocalOriginServer::start(
    const AssetBundle& assets) {
  ObjectPtr<SoupServer> server(soup_server_new(nullptr, nullptr));
  // The bundle is passed as user data, and handle_request only reads it through a const pointer.
  soup_server_add_handler(server.get(), nullptr, handle_request, const_cast<AssetBundle*>(&assets),
                          nullptr);
  g_autoptr(GError) error = nullptr;
  if (!soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    return std::string("cannot listen for the local origin: ") + error->message;
  }
  GSList* uris = soup_server_get_uris(server.get());
  // The first listening URI gives the chosen port; when there is none, the port stays 0.
  unsigned port = uris ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return std::unique_ptr<LocalOriginServer>(new LocalOriginServer(std::move(server), port));
}

void LocalOriginServer::route(WebKitWebsiteDataManager* manager) const {
  // WebKit takes this list of hosts that bypass the proxy as a null-terminated array.
  const char* direct_hosts[] = {"127.0.0.1", "::1", nullptr};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(nullptr, direct_hosts);
  g_autofree char* proxy = g_strdup_printf("http://127.0.0.1:%u/", port_);
  webkit_network_proxy_settings_add_proxy_for_scheme(settings, "http", proxy);
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace shell::gtk
