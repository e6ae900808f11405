#include "shell/gtk/webkit_bridge.h"

#include <atomic>
#include <iostream>
#include <memory>

#include "shell/core/dispatch.h"
#include "shell/core/page_scripts.h"
#include "shell/gtk/commands.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/main_thread.h"

namespace shell::gtk {
namespace {

struct Bridge {
  WebKitWebView* view;
  std::string label;
  const Builder* builder;
  const AppContext* context;
  std::vector<Plugin> plugins;  // the builder's, then the built-in groups
};

// Holds the WebKit reply until the one answer; touched only on the main thread except for the
// atomic hand-over, so whichever thread answers first takes it.
struct ReplySlot {
  std::atomic<WebKitScriptMessageReply*> reply;
  JSCContext* js;

  ReplySlot(WebKitScriptMessageReply* r, JSCContext* context)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(context))) {}
  ~ReplySlot() {
    WebKitScriptMessageReply* left = reply.exchange(nullptr);
    JSCContext* context = js;
    run_on_main_thread([left, context] {
      if (left) webkit_script_message_reply_unref(left);
      g_object_unref(context);
    });
  }
};

void deliver(WebKitScriptMessageReply* reply, JSCContext* js, const Reply& answer) {
  std::string text = wire_reply(answer);
  ObjectPtr<JSCValue> value(jsc_value_new_from_json(js, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
  webkit_script_message_reply_unref(reply);
}

Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* js) {
  auto slot = std::make_shared<ReplySlot>(reply, js);
  return [slot](Reply answer) {
    WebKitScriptMessageReply* taken = slot->reply.exchange(nullptr);
    if (!taken) return;
    run_on_main_thread(
        [slot, taken, answer = std::move(answer)] { deliver(taken, slot->js, answer); });
  };
}

void log_dropped() {
  // The reply object is released unanswered; the bridge script leaves such a promise pending.
  std::cerr << "command bridge: dropped a call with a wrong bridge key" << std::endl;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* bridge = static_cast<Bridge*>(data);
  // Anything but the bridge script's JSON text is declined without a word: WebKit then settles
  // the sender's promise with undefined, and no bridge call was made.
  if (!jsc_value_is_string(message)) return FALSE;
  g_autofree char* text = jsc_value_to_string(message);
  std::optional<WireCall> wire = parse_wire_call(text);
  if (!wire) return FALSE;
  const char* address = webkit_web_view_get_uri(bridge->view);
  IncomingCall call{std::move(wire->command),
                    std::move(wire->args),
                    std::move(wire->key),
                    page_origin_of(address ? address : ""),
                    bridge->label,
                    bridge->label,
                    responder_for(reply, jsc_value_get_context(message))};
  const CommandHandler& handler = bridge->builder->command_handler();
  DispatchTargets targets{bridge->builder->bridge_key(), &bridge->context->permissions,
                          &bridge->plugins, &handler};
  if (dispatch_call(targets, std::move(call)) == DispatchOutcome::dropped) {
    log_dropped();
  }
  return TRUE;
}

}  // namespace

void attach_bridge(const AppWindow& window, const Builder& builder, const AppContext& context) {
  auto* bridge = new Bridge{window.view, window.label, &builder, &context, builder.plugins()};
  for (Plugin& group : builtin_command_groups(window, context)) {
    bridge->plugins.push_back(std::move(group));
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content,
                                                                         bridge_channel, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + bridge_channel;
  g_signal_connect_data(
      window.content, signal.c_str(), G_CALLBACK(on_message), bridge,
      [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); }, GConnectFlags(0));
}

}  // namespace shell::gtk
