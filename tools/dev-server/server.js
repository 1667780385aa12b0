// A development server for zarnik, on this computer only: the Connect
// IngestService (SendBatch, RegisterMedia), the tus 1.0.0 upload endpoint at
// /uploads/, and GET /healthz. Events and media are kept in a SQLite file.
// Switches inject faults, so the client's failure paths can be tried.
//
//   node server.js [--port N] [--data DIR] [--fail-status 500|503]
//     [--connect-error CODE] [--wrong-counts] [--not-in-raw-store NAME]
//     [--stall-ms N] [--healthz-status N]
//
// It prints "listening on http://127.0.0.1:PORT" once ready. The faults can
// also be changed while it runs: PUT /_faults with a JSON object of the same
// names in camelCase ({"failStatus": 503}); GET /_events lists the stored
// event IDs.
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { parseArgs } from "node:util";

import { create } from "@bufbuild/protobuf";
import { Code, ConnectError } from "@connectrpc/connect";
import { connectNodeAdapter } from "@connectrpc/connect-node";
import { FileStore } from "@tus/file-store";
import { Server as TusServer } from "@tus/server";
import Database from "better-sqlite3";

import {
  IngestService,
  RegisterMediaResponseSchema,
  SendBatchResponseSchema,
} from "./gen/zarnik/v1/ingest_pb.js";

const { values: opts } = parseArgs({
  options: {
    port: { type: "string", default: "8787" },
    data: { type: "string", default: "data" },
    "fail-status": { type: "string" },
    "connect-error": { type: "string" },
    "wrong-counts": { type: "boolean", default: false },
    "not-in-raw-store": { type: "string" },
    "stall-ms": { type: "string" },
    "healthz-status": { type: "string" },
  },
});

const faults = {
  failStatus: Number(opts["fail-status"] ?? 0),
  connectError: opts["connect-error"] ?? "",
  wrongCounts: opts["wrong-counts"],
  notInRawStore: opts["not-in-raw-store"] ?? "",
  stallMs: Number(opts["stall-ms"] ?? 0),
  healthzStatus: Number(opts["healthz-status"] ?? 200),
};

const dataDir = opts.data;
const uploadDir = join(dataDir, "uploads");
mkdirSync(uploadDir, { recursive: true });
const db = new Database(join(dataDir, "server.sqlite"));
db.pragma("journal_mode = WAL");
db.exec(`
  CREATE TABLE IF NOT EXISTS events (
    event_id TEXT PRIMARY KEY, batch_id TEXT, conversation_id TEXT,
    occurred_at_unix_ms INTEGER, device_id TEXT, event BLOB);
  CREATE TABLE IF NOT EXISTS media (
    sha256 TEXT PRIMARY KEY, upload_url TEXT, size_bytes INTEGER,
    mime_type TEXT, event_id TEXT);
`);
const insertEvent = db.prepare(
  "INSERT OR IGNORE INTO events VALUES (?, ?, ?, ?, ?, ?)");
const insertMedia = db.prepare("INSERT OR IGNORE INTO media VALUES (?, ?, ?, ?, ?)");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const codeOf = (name) => {
  const key = name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());
  const code = Code[key.charAt(0).toUpperCase() + key.slice(1)];
  return code ?? Code.Unknown;
};

async function common() {
  if (faults.stallMs > 0) await sleep(faults.stallMs);
  if (faults.connectError) {
    throw new ConnectError("injected fault", codeOf(faults.connectError));
  }
}

const routes = (router) =>
  router.service(IngestService, {
    async sendBatch(req) {
      await common();
      let created = 0;
      let duplicate = 0;
      const store = db.transaction(() => {
        for (const ev of req.events) {
          const r = insertEvent.run(ev.eventId, req.batchId, ev.conversationId,
            Number(ev.occurredAtUnixMs), req.collector?.deviceId ?? "", null);
          if (r.changes === 1) created++;
          else duplicate++;
        }
      });
      store();
      if (faults.wrongCounts && created + duplicate > 0) {
        created = Math.max(0, created - 1);
      }
      return create(SendBatchResponseSchema, {
        batchId: req.batchId,
        createdCount: created,
        duplicateCount: duplicate,
        receivedAtUnixMs: BigInt(Date.now()),
      });
    },
    async registerMedia(req) {
      await common();
      const id = req.uploadUrl.split("/").filter(Boolean).pop() ?? "";
      const file = join(uploadDir, id.replace(/[^A-Za-z0-9_-]/g, ""));
      let inRawStore = false;
      let fileName = "";
      if (id && existsSync(file)) {
        const bytes = readFileSync(file);
        const sum = createHash("sha256").update(bytes).digest("hex");
        inRawStore = sum === req.sha256 && BigInt(bytes.length) === req.sizeBytes;
        try {
          const info = JSON.parse(readFileSync(`${file}.json`, "utf8"));
          fileName = info?.metadata?.filename ?? "";
        } catch {}
      }
      if (faults.notInRawStore && fileName === faults.notInRawStore) inRawStore = false;
      const r = insertMedia.run(req.sha256, req.uploadUrl, Number(req.sizeBytes),
        req.mimeType, req.eventId);
      return create(RegisterMediaResponseSchema, {
        sha256: req.sha256,
        created: r.changes === 1,
        inRawStore,
      });
    },
  });

const connect = connectNodeAdapter({ routes });
const tus = new TusServer({ path: "/uploads", datastore: new FileStore({ directory: uploadDir }) });

function readBody(req) {
  return new Promise((resolve) => {
    let s = "";
    req.on("data", (c) => (s += c));
    req.on("end", () => resolve(s));
  });
}

const server = createServer(async (req, res) => {
  const url = new URL(req.url, "http://127.0.0.1");
  if (url.pathname === "/healthz" && req.method === "GET") {
    if (faults.stallMs > 0) await sleep(faults.stallMs);
    res.writeHead(faults.healthzStatus, { "Content-Type": "text/plain" });
    res.end(faults.healthzStatus === 200 ? "ok\n" : "unhealthy\n");
    return;
  }
  if (url.pathname === "/_faults" && req.method === "PUT") {
    Object.assign(faults, JSON.parse((await readBody(req)) || "{}"));
    res.writeHead(204);
    res.end();
    return;
  }
  if (url.pathname === "/_events" && req.method === "GET") {
    const ids = db.prepare("SELECT event_id FROM events ORDER BY event_id").pluck().all();
    const devices = db
      .prepare("SELECT DISTINCT device_id FROM events ORDER BY device_id")
      .pluck()
      .all();
    res.writeHead(200, { "Content-Type": "application/json" });
    res.end(JSON.stringify({ count: ids.length, event_ids: ids, device_ids: devices }));
    return;
  }
  if (url.pathname === "/uploads" || url.pathname.startsWith("/uploads/")) {
    tus.handle(req, res);
    return;
  }
  if (url.pathname.startsWith("/zarnik.v1.IngestService/") && faults.failStatus) {
    res.writeHead(faults.failStatus, { "Content-Type": "text/plain" });
    res.end("injected failure\n");
    return;
  }
  connect(req, res);
});

server.listen(Number(opts.port), "127.0.0.1", () => {
  console.log(`listening on http://127.0.0.1:${server.address().port}`);
});
for (const sig of ["SIGINT", "SIGTERM"]) {
  process.on(sig, () => {
    server.close();
    db.close();
    process.exit(0);
  });
}
