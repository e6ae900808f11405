// Tells the benchmark harness that the page is on screen: after 'load' and one frame.
addEventListener("load", () => requestAnimationFrame(() => {
  fetch("http://127.0.0.1:8931/done", { mode: "no-cors" });
}));
