// The link opener's functions on the global page API, when the page API exists.
(() => {
  const api = window.__SHELL__;
  if (!api) return;
  api.opener = Object.freeze({
    openPath: (path, openWith) => api.invoke("plugin:opener|open_path", { path, with: openWith }),
    openUrl: (url, openWith) => api.invoke("plugin:opener|open_url", { url, with: openWith }),
    revealItemInDir: (paths) =>
      api.invoke("plugin:opener|reveal_item_in_dir", {
        paths: typeof paths === "string" ? [paths] : paths,
      }),
  });
})();
