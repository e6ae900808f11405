// Command bridge, page side. Every call carries the per-launch key and goes to the host as one JSON
// text; the host answers {ok, value}, or nothing at all for a call it dropped, whose promise then
// never settles.
(() => {
  const key = "@BRIDGE_KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.shellBridge;
  if (!channel || window.__SHELL_IPC__) return;
  const post = channel.postMessage.bind(channel);

  const bytesOf = (args) => {
    if (args instanceof ArrayBuffer) return Array.from(new Uint8Array(args));
    if (ArrayBuffer.isView(args)) {
      return Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    }
    return null;
  };

  const invoke = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const bytes = bytesOf(args);
      const message = bytes ? { cmd: String(cmd), key, bytes } : { cmd: String(cmd), key, args };
      post(JSON.stringify(message)).then(
        (answer) => {
          if (answer === undefined || answer === null) return;
          if (answer.ok) resolve(answer.value);
          else reject(answer.value);
        },
        (error) => reject(String((error && error.message) || error)),
      );
    });

  Object.defineProperty(window, "__SHELL_IPC__", {
    value: Object.freeze({ invoke }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
