#include "shell/gtk/webkit_context.h"

namespace shell::gtk {

ObjectPtr<WebKitWebContext> create_web_context(const DataFolders& folders, bool incognito,
                                               const LocalOriginServer& origin) {
  ObjectPtr<WebKitWebsiteDataManager> data(
      incognito ? webkit_website_data_manager_new_ephemeral()
                : webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                                  "base-cache-directory", folders.cache.c_str(),
                                                  nullptr));
  origin.route(data.get());
  ObjectPtr<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(data.get()));
  // One page from memory: the smallest cache model costs nothing visible and saves tens of MiB.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace shell::gtk
