// Utility classes of the page. The script sets some classes at run time (list entries, status-line
// icons), so app.js is scanned as well as index.html.
module.exports = {
  content: {
    relative: true,
    files: ["../src/index.html", "../src/app.js"],
  },
  theme: { extend: {} },
  // Scopes the --tw-* defaults to the elements whose utilities read them instead of setting some
  // fifty custom properties on every element: a list rebuild restyles thousands of elements.
  experimental: { optimizeUniversalDefaults: true },
  plugins: [],
};
