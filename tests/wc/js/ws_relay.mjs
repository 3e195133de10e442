// A WalletConnect relay on node's http server and the `ws` package, strict where the public relay is
// strict, for the interop tests and the benchmarks. It listens on 127.0.0.1 only unless told
// otherwise and never connects anywhere.
//
//   node ws_relay.mjs --port 0 [--host 127.0.0.1] [--public-url ws://127.0.0.1:<port>]
//                     [--project-id <id>] [--min-ttl <s>] [--ping-ms <ms>]
//
// When it is ready it prints exactly one line on stdout, "LISTENING <port>"; diagnostics (every
// refused connection with its reason) go to stderr. Lines on stdin are test controls: "drop" closes
// every client's socket at once (the clients then reconnect); "mute" makes the relay go silent (it
// reads what clients send and neither answers nor delivers anything), "unmute" ends that; each is
// confirmed by a line "MUTED" or "UNMUTED" on stdout.
//
// The upgrade request must use an origin-form target ("/..."; node's HTTP parser refuses most other
// forms with 400 before this code runs) and carry "auth" (an EdDSA JWT: iss = did:key of an Ed25519
// key whose signature verifies, aud = this relay's public URL, iat not in the future, exp not passed,
// a non-empty sub) and a non-empty "projectId" (equal to --project-id when that is given). Refusals
// answer 400, 401 or 403 and close the socket.
//
// JSON-RPC over the socket: irn_subscribe, irn_batchSubscribe, irn_unsubscribe, irn_batchUnsubscribe,
// irn_publish, irn_batchPublish, irn_batchFetchMessages, wc_proposeSession and wc_approveSession; the
// relay's own irn_subscription deliveries are acknowledged by the client with {"id", "result": true}.
// Messages stay for their TTL, also for topics nobody subscribed yet; a message goes to every
// subscriber but its publisher (by identity) and again on a later subscribe until that identity
// acknowledged it.
import crypto from "node:crypto";
import http from "node:http";
import ws from "ws";

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const host = option("--host", "127.0.0.1");
const port = Number(option("--port", "0"));
let publicUrl = option("--public-url", "");
const projectIdRequired = option("--project-id", "");
const minTtl = Number(option("--min-ttl", "10"));
const maxTtl = 30 * 24 * 3600;
const pingMs = Number(option("--ping-ms", "15000"));
const maxMessageBytes = 512 * 1024;
const maxTopicsPerClient = 1000;
const clockSkewSeconds = 60;
let muted = false;

function diag(text) {
  process.stderr.write(`ws_relay: ${text}\n`);
}

// --- the auth token

const base58Alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

function base58Decode(text) {
  let value = 0n;
  for (const c of text) {
    const digit = base58Alphabet.indexOf(c);
    if (digit < 0) throw new Error("iss is not base58");
    value = value * 58n + BigInt(digit);
  }
  const bytes = [];
  while (value > 0n) {
    bytes.unshift(Number(value % 256n));
    value /= 256n;
  }
  for (const c of text) {
    if (c !== "1") break;
    bytes.unshift(0);
  }
  return Buffer.from(bytes);
}

function base64UrlPart(text, what) {
  if (!/^[A-Za-z0-9_-]+$/.test(text)) throw new Error(`${what} is not base64url`);
  return Buffer.from(text, "base64url");
}

function jsonPart(text, what) {
  const bytes = base64UrlPart(text, what);
  let value = null;
  try {
    value = JSON.parse(bytes.toString("utf8"));
  } catch {
    // refused below
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) throw new Error(`${what} is not a JSON object`);
  return value;
}

// The identity (iss) of a valid token; throws the reason otherwise.
function verifyToken(token, nowSeconds) {
  if (!token) throw new Error("missing auth token");
  const parts = token.split(".");
  if (parts.length !== 3) throw new Error("the token does not have three parts");
  const header = jsonPart(parts[0], "header");
  const claims = jsonPart(parts[1], "payload");
  const signature = base64UrlPart(parts[2], "signature");
  if (header.alg !== "EdDSA" || header.typ !== "JWT") throw new Error("unexpected token header");
  if (typeof claims.iss !== "string" || !claims.iss.startsWith("did:key:z")) throw new Error("iss is not a did:key");
  const multicodec = base58Decode(claims.iss.slice("did:key:z".length));
  if (multicodec.length !== 34 || multicodec[0] !== 0xed || multicodec[1] !== 0x01) {
    throw new Error("iss is not an Ed25519 did:key");
  }
  const key = crypto.createPublicKey({
    key: { kty: "OKP", crv: "Ed25519", x: multicodec.subarray(2).toString("base64url") },
    format: "jwk",
  });
  if (signature.length !== 64 || !crypto.verify(null, Buffer.from(`${parts[0]}.${parts[1]}`), key, signature)) {
    throw new Error("bad token signature");
  }
  if (claims.aud !== publicUrl) throw new Error(`aud ${JSON.stringify(claims.aud)} is not ${publicUrl}`);
  if (typeof claims.sub !== "string" || claims.sub.length === 0) throw new Error("missing sub");
  if (!Number.isInteger(claims.iat) || !Number.isInteger(claims.exp)) throw new Error("iat and exp must be integers");
  if (claims.iat > nowSeconds + clockSkewSeconds) throw new Error("iat is in the future");
  if (claims.exp <= nowSeconds) throw new Error("the token has expired");
  if (claims.exp <= claims.iat) throw new Error("exp is not after iat");
  return claims.iss;
}

// --- the relay

const clients = new Map(); // socket -> {identity, subscriptions: Map topic -> id}
const topics = new Map(); // topic -> [{seq, message, publishedAt, tag, expiresAt, publisher, acked: Set}]
const deliveries = new Map(); // delivery id -> {identity, topic, seq, at}
let nextSeq = 1;
let lastDeliveryId = 0;

class RpcError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

function topicParam(params, key) {
  const topic = params[key];
  if (typeof topic !== "string" || !/^[0-9a-f]{64}$/.test(topic)) throw new RpcError(-32602, `invalid ${key}`);
  return topic;
}

function messageParam(params, key) {
  const message = params[key];
  if (typeof message !== "string" || message.length === 0) throw new RpcError(-32602, `invalid ${key}`);
  if (Buffer.byteLength(message, "utf8") > maxMessageBytes) throw new RpcError(-32602, `${key} too large`);
  return message;
}

function ttlParam(params) {
  const ttl = params.ttl === undefined ? 300 : params.ttl;
  if (!Number.isInteger(ttl) || ttl < minTtl || ttl > maxTtl) throw new RpcError(-32602, "invalid ttl");
  return ttl;
}

function send(socket, obj) {
  if (!muted && socket.readyState === ws.OPEN) socket.send(JSON.stringify(obj));
}

function prune() {
  const now = Date.now();
  for (const [topic, list] of topics) {
    const kept = list.filter((m) => m.expiresAt > now);
    if (kept.length) topics.set(topic, kept);
    else topics.delete(topic);
  }
  for (const [id, d] of deliveries) if (d.at < now - 60000) deliveries.delete(id);
}

function deliver(socket, client, topic, stored) {
  let id = Date.now() * 1000 + Math.floor(Math.random() * 1000);
  if (id <= lastDeliveryId) id = lastDeliveryId + 1;
  lastDeliveryId = id;
  deliveries.set(id, { identity: client.identity, topic, seq: stored.seq, at: Date.now() });
  send(socket, {
    id,
    jsonrpc: "2.0",
    method: "irn_subscription",
    params: {
      id: client.subscriptions.get(topic),
      data: { topic, message: stored.message, publishedAt: stored.publishedAt, tag: stored.tag },
    },
  });
}

function subscribe(socket, client, topic) {
  if (!client.subscriptions.has(topic) && client.subscriptions.size >= maxTopicsPerClient) {
    throw new RpcError(-32602, "too many subscriptions");
  }
  const id = crypto.createHash("sha256").update(client.identity + topic).digest("hex");
  client.subscriptions.set(topic, id);
  prune();
  for (const stored of topics.get(topic) || []) {
    if (stored.publisher !== client.identity && !stored.acked.has(client.identity)) deliver(socket, client, topic, stored);
  }
  return id;
}

function publish(publisher, topic, message, ttl, tag) {
  const now = Date.now();
  const stored = { seq: nextSeq++, message, publishedAt: now, tag, expiresAt: now + ttl * 1000, publisher, acked: new Set() };
  if (!topics.has(topic)) topics.set(topic, []);
  topics.get(topic).push(stored);
  for (const [socket, client] of clients) {
    if (client.identity !== publisher && client.subscriptions.has(topic)) deliver(socket, client, topic, stored);
  }
}

function tagParam(params) {
  return Number.isInteger(params.tag) ? params.tag : 0;
}

function handle(socket, client, method, params) {
  switch (method) {
    case "irn_subscribe":
      return subscribe(socket, client, topicParam(params, "topic"));
    case "irn_batchSubscribe": {
      if (!Array.isArray(params.topics)) throw new RpcError(-32602, "invalid topics");
      const list = params.topics.map((t) => topicParam({ t }, "t"));
      return list.map((t) => subscribe(socket, client, t));
    }
    case "irn_unsubscribe":
      client.subscriptions.delete(topicParam(params, "topic"));
      return true;
    case "irn_batchUnsubscribe":
      for (const s of Array.isArray(params.subscriptions) ? params.subscriptions : []) {
        client.subscriptions.delete(topicParam(s || {}, "topic"));
      }
      return true;
    case "irn_publish":
      publish(client.identity, topicParam(params, "topic"), messageParam(params, "message"), ttlParam(params), tagParam(params));
      return true;
    case "irn_batchPublish":
      for (const m of Array.isArray(params.messages) ? params.messages : []) {
        publish(client.identity, topicParam(m, "topic"), messageParam(m, "message"), ttlParam(m), tagParam(m));
      }
      return true;
    case "irn_batchFetchMessages": {
      if (!Array.isArray(params.topics)) throw new RpcError(-32602, "invalid topics");
      prune();
      const messages = [];
      for (const t of params.topics.map((x) => topicParam({ t: x }, "t"))) {
        for (const stored of topics.get(t) || []) {
          if (stored.publisher === client.identity || stored.acked.has(client.identity)) continue;
          stored.acked.add(client.identity);
          messages.push({ topic: t, message: stored.message, publishedAt: stored.publishedAt, tag: stored.tag });
        }
      }
      return { messages, hasMore: false };
    }
    case "wc_proposeSession": {
      const pairingTopic = topicParam(params, "pairingTopic");
      const proposal = messageParam(params, "sessionProposal");
      const ttl = ttlParam(params);
      subscribe(socket, client, pairingTopic);
      publish(client.identity, pairingTopic, proposal, ttl, 1100);
      return true;
    }
    case "wc_approveSession": {
      const sessionTopic = topicParam(params, "sessionTopic");
      const pairingTopic = topicParam(params, "pairingTopic");
      const response = messageParam(params, "sessionProposalResponse");
      const settle = messageParam(params, "sessionSettlementRequest");
      const ttl = ttlParam(params);
      subscribe(socket, client, sessionTopic);
      publish(client.identity, pairingTopic, response, ttl, 1101);
      publish(client.identity, sessionTopic, settle, ttl, 1102);
      return true;
    }
    default:
      throw new RpcError(-32601, `Method not found: ${method}`);
  }
}

function onText(socket, text) {
  const client = clients.get(socket);
  let obj;
  try {
    obj = JSON.parse(text);
  } catch {
    return;
  }
  if (!obj || typeof obj !== "object" || Array.isArray(obj)) return;
  const { id } = obj;
  if (typeof id !== "number" && typeof id !== "string") return;
  if (obj.method === undefined) {
    // The acknowledgement of a delivery.
    const d = deliveries.get(Number(id));
    deliveries.delete(Number(id));
    if (d && obj.result !== undefined) {
      for (const stored of topics.get(d.topic) || []) if (stored.seq === d.seq) stored.acked.add(d.identity);
    }
    return;
  }
  try {
    const params = obj.params && typeof obj.params === "object" ? obj.params : {};
    send(socket, { id, jsonrpc: "2.0", result: handle(socket, client, String(obj.method), params) });
  } catch (e) {
    const code = e instanceof RpcError ? e.code : -32603;
    send(socket, { id, jsonrpc: "2.0", error: { code, message: e.message } });
  }
}

function refuse(socket, status, reason) {
  diag(`refused: ${reason}`);
  const text = `${status} ${http.STATUS_CODES[status]}`;
  socket.end(`HTTP/1.1 ${text}\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(reason)}\r\n\r\n${reason}`);
}

const server = http.createServer((req, res) => {
  res.writeHead(426, { "Content-Type": "text/plain" });
  res.end("WebSocket only");
});
const wss = new ws.Server({ noServer: true, maxPayload: maxMessageBytes + 4096 });

server.on("upgrade", (req, socket, head) => {
  socket.on("error", () => {});
  if (!req.url.startsWith("/")) return refuse(socket, 400, `request target ${JSON.stringify(req.url)} is not origin-form`);
  const url = new URL(req.url, "http://relay");
  let identity;
  try {
    identity = verifyToken(url.searchParams.get("auth"), Math.floor(Date.now() / 1000));
  } catch (e) {
    return refuse(socket, 401, e.message);
  }
  const projectId = url.searchParams.get("projectId") || "";
  if (!projectId || (projectIdRequired && projectId !== projectIdRequired)) {
    return refuse(socket, 403, "missing or unknown project id");
  }
  wss.handleUpgrade(req, socket, head, (socketWs) => {
    socketWs.setMaxListeners(0);
    clients.set(socketWs, { identity, subscriptions: new Map() });
    socketWs.on("message", (data) => {
      if (!muted) onText(socketWs, data.toString());
    });
    socketWs.on("close", () => clients.delete(socketWs));
    socketWs.on("error", () => socketWs.terminate());
  });
});

setInterval(() => {
  prune();
  for (const socket of clients.keys()) {
    try {
      socket.ping();
    } catch {
      // closing already
    }
  }
}, pingMs).unref();

process.stdin.on("data", (chunk) => {
  for (const line of chunk.toString().split("\n")) {
    if (line.trim() === "drop") for (const socket of clients.keys()) socket.terminate();
    if (line.trim() === "mute" || line.trim() === "unmute") {
      muted = line.trim() === "mute";
      process.stdout.write(muted ? "MUTED\n" : "UNMUTED\n");
    }
  }
});
process.stdin.on("error", () => {});
process.on("SIGTERM", () => process.exit(0));

server.listen(port, host, () => {
  const actual = server.address().port;
  if (!publicUrl) publicUrl = `ws://${host}:${actual}`;
  process.stdout.write(`LISTENING ${actual}\n`);
});
