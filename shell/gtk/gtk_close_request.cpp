#include "shell/gtk/gtk_close_request.h"

#include <memory>

#include "shell/core/close_request.h"
#include "shell/gtk/glib_ptr.h"

namespace shell::gtk {

namespace {

struct PendingClose {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string script;
  CloseRequest request;
  guint deadline_source = 0;
  ObjectPtr<GCancellable> cancellable{g_cancellable_new()};
};

// The signal handler, the script's completion and the deadline each hold a share: the completion
// may arrive after the window is gone (cancelled by the deadline).
using SharedClose = std::shared_ptr<PendingClose>;

gpointer share(const SharedClose& close) { return new SharedClose(close); }
void release(gpointer data) { delete static_cast<SharedClose*>(data); }
void release_from_closure(gpointer data, GClosure*) { release(data); }

void destroy_window(PendingClose& close) {
  if (close.deadline_source != 0) g_source_remove(close.deadline_source);
  close.deadline_source = 0;
  g_cancellable_cancel(close.cancellable.get());
  // Something else (a window command) may have destroyed the window while the script ran.
  if (close.window) gtk_widget_destroy(close.window);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  (*static_cast<SharedClose*>(data))->window = nullptr;
}

void on_script_settled(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SharedClose> held(static_cast<SharedClose*>(data));
  PendingClose& close = **held;
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Done, thrown or cancelled: the page has had its chance either way.
  if (close.request.settled()) destroy_window(close);
}

gboolean on_deadline(gpointer data) {
  PendingClose& close = **static_cast<SharedClose*>(data);
  close.deadline_source = 0;  // this source ends with this call
  if (close.request.deadline_passed()) destroy_window(close);
  return G_SOURCE_REMOVE;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  const SharedClose& shared = *static_cast<SharedClose*>(data);
  PendingClose& close = *shared;
  // TRUE keeps the window: it is destroyed by whichever of the two below comes first.
  if (!close.request.requested()) return TRUE;
  close.deadline_source =
      g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(before_close_deadline.count()),
                         on_deadline, share(shared), release);
  webkit_web_view_call_async_javascript_function(
      close.view, close.script.c_str(), static_cast<gssize>(close.script.size()), nullptr, nullptr,
      nullptr, close.cancellable.get(), on_script_settled, share(shared));
  return TRUE;
}

}  // namespace

void run_script_before_close(const AppWindow& window, const std::string& script) {
  if (script.empty()) return;
  auto close = std::make_shared<PendingClose>();
  close->window = GTK_WIDGET(window.window);
  close->view = window.view;
  close->script = script;
  g_signal_connect_data(window.window, "delete-event", G_CALLBACK(on_delete_event), share(close),
                        release_from_closure, GConnectFlags(0));
  g_signal_connect_data(window.window, "destroy", G_CALLBACK(on_window_destroyed), share(close),
                        release_from_closure, GConnectFlags(0));
}

}  // namespace shell::gtk
