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
#include <thread>
#include <variant>

#include "shell/core/asset_bundle.h"
#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

class LocalOriginServer {
 public:
  // Listens on 127.0.0.1 on a port the system picks and answers from a thread of its own, so a
  // request never waits for the window's event loop (which is busiest while the first page
  // loads). `assets` must outlive the server.
  static std::variant<std::unique_ptr<LocalOriginServer>, std::string> start(
      const AssetBundle& assets);

  // Stops serving and joins the thread.
  ~LocalOriginServer();
  LocalOriginServer(const LocalOriginServer&) = delete;
  LocalOriginServer& operator=(const LocalOriginServer&) = delete;

  // Routes plain-http requests of every web view using `manager` through this server.
  void route(WebKitWebsiteDataManager* manager) const;

  unsigned port() const { return port_; }

 private:
  LocalOriginServer() = default;

  struct MainContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
  };
  struct MainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
  };

  std::unique_ptr<GMainContext, MainContextUnref> context_{g_main_context_new()};
  std::unique_ptr<GMainLoop, MainLoopUnref> loop_{g_main_loop_new(context_.get(), FALSE)};
  std::thread thread_;
  unsigned port_ = 0;
};

}  // namespace shell::gtk
