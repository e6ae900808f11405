#pragma once
// The local origin, served from the asset bundle.
//
// WebKitGTK (seen in 2.50) refuses a handler for the special scheme "http", and a custom scheme
// would change the page's origin. So an in-process HTTP endpoint listens on 127.0.0.1 and the web
// view's proxy settings send it every plain-http request; loopback addresses bypass the proxy so
// local services stay direct, and https never touches it. Proxied requests arrive in absolute form,
// which gives the handler the full URL.

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <variant>

#include "shell/core/asset_bundle.h"
#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

class LocalOriginServer {
 public:
  // Listens on 127.0.0.1 on a port the system picks. `assets` must outlive the server. Answers
  // requests from the default main context, so the event loop must run for it to serve.
  static std::variant<std::unique_ptr<LocalOriginServer>, std::string> start(
      const AssetBundle& assets);

  // Routes plain-http requests of every web view using `manager` through this server.
  void route(WebKitWebsiteDataManager* manager) const;

  unsigned port() const { return port_; }

 private:
  LocalOriginServer(ObjectPtr<SoupServer> server, unsigned port);

  ObjectPtr<SoupServer> server_;
  unsigned port_;
};

}  // namespace shell::gtk
