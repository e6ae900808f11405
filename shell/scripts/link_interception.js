// Sends clicks on web, mail and telephone links that ask for a new window to the system's
// handler through the link opener. Registered before any document script, in the bubbling phase,
// so that the document's own handlers run first and can prevent it.
(() => {
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented) return;
    if (event.button !== 0) return;
    if (event.metaKey || event.altKey) return;
    const anchor = event
      .composedPath()
      .find((node) => typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A");
    if (!anchor || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    // An unparsable address throws here, and the click takes its default course.
    const url = new URL(anchor.href);
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    // Not awaited, and whatever the host answers is ignored.
    window.__SHELL_IPC__.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();
