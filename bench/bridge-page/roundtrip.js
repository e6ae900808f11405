// Bridge round trips (call to settled promise) for `greet`, against the transport floor: a bare
// message on the same channel that the host declines at once, without dispatch. Each figure is the
// median over rounds of (round time / calls), since the page's clock is too coarse for one call.
const CALLS = 10000;
const ROUNDS = 5;
const channel = window.webkit.messageHandlers.shellBridge;
const greet = () => window.__SHELL__.invoke("greet", { name: "World" });
const floor = () => channel.postMessage("");

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function sequential(call) {
  const perCall = [];
  for (let round = 0; round < ROUNDS; ++round) {
    const start = performance.now();
    for (let i = 0; i < CALLS; ++i) await call();
    perCall.push((performance.now() - start) / CALLS);
  }
  return median(perCall);
}

async function concurrent(call) {
  const perCall = [];
  for (let round = 0; round < ROUNDS; ++round) {
    const start = performance.now();
    await Promise.all(Array.from({ length: CALLS }, call));
    perCall.push((performance.now() - start) / CALLS);
  }
  return median(perCall);
}

async function run() {
  const reply = await greet();
  if (!reply.startsWith("Hello, World!")) throw new Error(`unexpected reply ${reply}`);
  await sequential(greet); // warm-up
  const results = {
    floor_sequential: await sequential(floor),
    greet_sequential: await sequential(greet),
    floor_concurrent: await concurrent(floor),
    greet_concurrent: await concurrent(greet),
  };
  await fetch("http://127.0.0.1:8937/results", { method: "POST", body: JSON.stringify(results) });
}

run().catch((error) =>
  fetch("http://127.0.0.1:8937/results", { method: "POST", body: JSON.stringify({ error: String(error) }) }),
);
