// The global page API: `window.__SHELL__.invoke(command, args)` and thin helpers for the shell's
// command groups, each helper named after its command in lower camel case
// (`__SHELL__.window.innerSize()` calls "plugin:window|inner_size").
(() => {
  const ipc = window.__SHELL_IPC__;
  if (!ipc || window.__SHELL__) return;
  const invoke = ipc.invoke;

  const groups = {
    app: "bundle_type identifier name register_listener remove_listener shell_version version",
    image: "from_bytes from_path new rgba size",
    menu:
      "append create_default get insert is_checked is_enabled items new popup prepend remove " +
      "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu " +
      "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
    path: "basename dirname extname is_absolute join normalize resolve resolve_directory",
    resources: "close",
    webview: "get_all_webviews internal_toggle_devtools webview_position webview_size",
    window:
      "available_monitors current_monitor cursor_position get_all_windows inner_position " +
      "inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled " +
      "is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized " +
      "is_resizable is_visible monitor_from_point outer_position outer_size primary_monitor " +
      "scale_factor theme title",
  };
  const camel = (name) => name.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());

  const api = { invoke };
  for (const [group, commands] of Object.entries(groups)) {
    api[group] = {};
    for (const command of commands.split(" ")) {
      api[group][camel(command)] = (args = {}) => invoke(`plugin:${group}|${command}`, args);
    }
  }

  // Events: the host delivers an event by calling `__SHELL__.event.dispatch(id, event)` for each
  // listener id that `listen` returned.
  const listeners = new Map();
  let nextHandler = 1;
  api.event = {
    async listen(event, handler, target = { kind: "Any" }) {
      const id = nextHandler++;
      listeners.set(id, handler);
      try {
        const eventId = await invoke("plugin:event|listen", { event, target, handler: id });
        return () => api.event.unlisten(event, eventId, id);
      } catch (error) {
        listeners.delete(id);
        throw error;
      }
    },
    unlisten(event, eventId, handlerId) {
      if (handlerId !== undefined) listeners.delete(handlerId);
      return invoke("plugin:event|unlisten", { event, eventId });
    },
    emit: (event, payload) => invoke("plugin:event|emit", { event, payload }),
    emitTo: (target, event, payload) => invoke("plugin:event|emit_to", { target, event, payload }),
    dispatch(handlerId, event) {
      const handler = listeners.get(handlerId);
      if (handler) handler(event);
    },
  };

  Object.defineProperty(window, "__SHELL__", {
    value: api,
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
