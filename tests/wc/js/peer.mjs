// A WalletConnect peer built on the official sign client, for the interop tests and the benchmark.
// It only ever talks to the relay given on the command line (the local stand-in); every other
// network call of the SDK (verify, telemetry) is refused before it leaves the process.
//
//   node peer.mjs dapp   <relayUrl> <projectId> <chainId> <methods,comma> <requests.json>
//   node peer.mjs wallet <relayUrl> <projectId> <uri> <answers.json> <address>
//     (answers.json: the answer of each method by name, and "controller": the changes the wallet
//     makes to the session once it stands)
//
// Progress and results are printed as one JSON object per line on stdout.
import { SignClient } from "@walletconnect/sign-client";

const realFetch = globalThis.fetch;
globalThis.fetch = async (input, init) => {
  const url = new URL(typeof input === "string" ? input : input.url);
  if (url.hostname !== "127.0.0.1" && url.hostname !== "localhost") {
    throw new Error("blocked outside address");
  }
  return realFetch(input, init);
};

function out(obj) {
  process.stdout.write(JSON.stringify(obj) + "\n");
}

function memoryStorage() {
  const m = new Map();
  return {
    async getKeys() { return [...m.keys()]; },
    async getEntries() { return [...m.entries()]; },
    async getItem(k) { return m.get(k); },
    async setItem(k, v) { m.set(k, v); },
    async removeItem(k) { m.delete(k); },
  };
}

async function makeClient(relayUrl, projectId, name) {
  return SignClient.init({
    relayUrl,
    projectId,
    telemetryEnabled: false,
    storage: memoryStorage(),
    logger: "silent",
    metadata: { name, description: name + " test peer", url: "http://127.0.0.1", icons: [] },
  });
}

async function dapp(relayUrl, projectId, chainId, methods, requestsFile) {
  const fs = await import("node:fs");
  const requests = JSON.parse(fs.readFileSync(requestsFile, "utf8"));
  const client = await makeClient(relayUrl, projectId, "sdk-dapp");
  const { uri, approval } = await client.connect({
    optionalNamespaces: { cosmos: { chains: [chainId], methods, events: [] } },
  });
  out({ event: "uri", uri });
  const session = await approval();
  out({ event: "session", topic: session.topic, namespaces: session.namespaces, peer: session.peer.metadata });
  const repeat = requests.repeat || 1;
  const times = [];
  for (let r = 0; r < repeat; r++) {
    for (const req of requests.list) {
      const started = process.hrtime.bigint();
      try {
        const result = await client.request({ topic: session.topic, chainId, request: req });
        times.push(Number(process.hrtime.bigint() - started) / 1e6);
        if (repeat === 1) out({ event: "result", method: req.method, result });
      } catch (e) {
        out({ event: "error", method: req.method, code: e.code, message: e.message });
      }
    }
  }
  if (repeat > 1) out({ event: "times", times });
  await client.ping({ topic: session.topic });
  out({ event: "pinged" });
  await client.disconnect({ topic: session.topic, reason: { code: 6000, message: "User disconnected." } });
  out({ event: "done" });
  process.exit(0);
}

// The SDK drops an answer to its update (or extension) that arrives before update() has returned:
// its delayed promise ignores the early resolve, and acknowledged() then never settles. The answer
// is in the SDK's request history all the same: this settles when the record of `method` on `topic`
// gets its response (an error response rejects). Made before the request is sent.
function answerInHistory(client, topic, method) {
  return new Promise((resolve, reject) => {
    const history = client.core.history;
    const onUpdated = (record) => {
      if (record.topic !== topic || record.request.method !== method || record.response === undefined) return;
      history.off("history_updated", onUpdated);
      if (record.response.error) reject(new Error(record.response.error.message));
      else resolve(record.response.result);
    };
    history.on("history_updated", onUpdated);
  });
}

async function wallet(relayUrl, projectId, uri, answersFile, address) {
  const fs = await import("node:fs");
  const answers = JSON.parse(fs.readFileSync(answersFile, "utf8"));
  const client = await makeClient(relayUrl, projectId, "sdk-wallet");
  client.on("session_proposal", async ({ id, params }) => {
    const ns = params.requiredNamespaces.cosmos || params.optionalNamespaces.cosmos;
    out({ event: "proposal", requiredNamespaces: params.requiredNamespaces, proposer: params.proposer.metadata });
    const namespaces = {
      cosmos: { chains: ns.chains, accounts: ns.chains.map((c) => c + ":" + address), methods: ns.methods, events: ns.events },
    };
    const { acknowledged } = await client.approve({ id, namespaces });
    const session = await acknowledged();
    out({ event: "session", topic: session.topic });
    // As the session's controller the wallet may change it: answers.controller lists what it does
    // next ("update": one more account; "extend": a longer life), each acknowledged by the dapp.
    for (const change of answers.controller || []) {
      if (change === "update") {
        const more = { cosmos: { ...namespaces.cosmos,
          accounts: [...namespaces.cosmos.accounts, ns.chains[0] + ":" + address + "2"] } };
        const answered = answerInHistory(client, session.topic, "wc_sessionUpdate");
        const { acknowledged: updated } = await client.update({ topic: session.topic, namespaces: more });
        await Promise.race([updated(), answered]);
        out({ event: "updated", namespaces: more });
      } else if (change === "extend") {
        const answered = answerInHistory(client, session.topic, "wc_sessionExtend");
        const { acknowledged: extended } = await client.extend({ topic: session.topic });
        await Promise.race([extended(), answered]);
        out({ event: "extended", expiry: client.session.get(session.topic).expiry });
      }
    }
  });
  client.on("session_request", async ({ topic, id, params }) => {
    out({ event: "request", method: params.request.method, params: params.request.params, chainId: params.chainId });
    const a = answers[params.request.method];
    const response = a && a.error ? { id, jsonrpc: "2.0", error: a.error } : { id, jsonrpc: "2.0", result: a ? a.result : null };
    await client.respond({ topic, response });
  });
  client.on("session_ping", ({ topic }) => out({ event: "ping", topic }));
  client.on("session_delete", ({ topic }) => {
    out({ event: "deleted", topic });
    setTimeout(() => process.exit(0), 200);
  });
  await client.pair({ uri });
  out({ event: "paired" });
}

const [mode, ...args] = process.argv.slice(2);
const run = mode === "dapp" ? dapp(args[0], args[1], args[2], args[3].split(",").filter(Boolean), args[4])
  : wallet(args[0], args[1], args[2], args[3], args[4]);
run.catch((e) => {
  out({ event: "fatal", message: String(e && e.message ? e.message : e) });
  process.exit(1);
});
setTimeout(() => { out({ event: "fatal", message: "timeout" }); process.exit(2); }, Number(process.env.PEER_TIMEOUT_MS || 60000));
