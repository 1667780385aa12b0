#include "apps/desktop/features/demo-data/send.h"

#include <set>

#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "common/sha256.h"
#include "common/text.h"
#include "contract/ingest_client.h"

namespace zk::demo_data {

namespace {

constexpr std::string_view kBatchLabel = "batch";
constexpr std::string_view kMediaLabel = "media:";

struct Pending {
  std::uint64_t id;
  Media media;  // without its bytes, which wait in the outbox
};

// Queues the batch and the media files; the batch's item ID.
Result<std::uint64_t> queue(const Options& o, Scenario& sc,
                            std::vector<Pending>& pending) {
  Result<std::string> encoded = contract::EncodeDeterministic(sc.batch);
  if (!encoded.Ok()) return encoded.Error();
  Result<std::uint64_t> batch_item =
      o.outbox->Put(std::string(kBatchLabel), *encoded);
  if (!batch_item.Ok()) return batch_item.Error();
  for (Media& m : sc.media) {
    Result<std::uint64_t> id =
        o.outbox->Put(std::string(kMediaLabel) + m.event_id, m.data);
    if (!id.Ok()) return id.Error();
    m.data.clear();
    pending.push_back({*id, std::move(m)});
  }
  return batch_item;
}

// Sends the queued batch and removes it once the server accounted for
// every event.
Result<void> sendBatch(const Context& ctx, const Options& o,
                       contract::IngestServiceClient& client,
                       std::uint64_t batch_item, Summary& s) {
  Result<outbox::Item> item = o.outbox->Get(batch_item);
  if (!item.Ok()) return item.Error();
  zarnik::v1::SendBatchRequest batch;
  if (!batch.ParseFromString(item->data)) {
    return Error::New("demodata: pending batch: cannot decode the batch");
  }
  s.events_sent += batch.events_size();
  contract::Accounted a;
  Result<void> sent = contract::SendQueuedBatch(
      ctx, client, std::move(batch), *o.app,
      o.now_ms ? o.now_ms() : absl::ToUnixMillis(absl::Now()), a);
  s.events_new += a.created;
  s.events_duplicate += a.duplicate;
  if (!sent.Ok()) return Wrap("demodata: ", sent.Error());
  return o.outbox->Confirm(batch_item);
}

// Uploads one queued media file and registers it; the file leaves the
// outbox only once the server has it in its raw store. Whether it did.
Result<bool> uploadMedia(const Context& ctx, const Options& o,
                         contract::IngestServiceClient& client,
                         const Pending& p, Summary& s) {
  Result<outbox::Item> file = o.outbox->Get(p.id);
  if (!file.Ok()) return file.Error();
  const std::string digest = Sha256Hex(file->data);
  upload::File f;
  f.body = file->data;
  f.metadata = {{"filename", p.media.file_name},
                {"filetype", p.media.mime_type},
                {"sha256", digest}};
  upload::Uploaded up;
  Result<void> uploaded =
      upload::Upload(ctx, o.uploader, o.server + "/uploads/", f, up);
  s.bytes_uploaded += up.sent;
  if (!uploaded.Ok()) return uploaded.Error();
  ++s.media_uploaded;
  zarnik::v1::RegisterMediaRequest reg;
  *reg.mutable_collector() = *o.app;
  reg.set_sha256(digest);
  reg.set_upload_url(up.url);
  reg.set_size_bytes(static_cast<std::int64_t>(file->data.size()));
  reg.set_mime_type(p.media.mime_type);
  reg.set_event_id(p.media.event_id);
  Result<zarnik::v1::RegisterMediaResponse> r = client.RegisterMedia(ctx, reg);
  if (!r.Ok()) {
    return Wrap(
        absl::StrFormat("demodata: RegisterMedia %s: ", p.media.file_name),
        r.Error());
  }
  if (r->sha256() != digest) {
    return Error::New(
        absl::StrFormat("demodata: RegisterMedia %s answered for %s, sent %s",
                        p.media.file_name, r->sha256(), digest));
  }
  if (r->created()) ++s.media_new;
  if (!r->in_raw_store()) return false;
  ++s.media_in_raw_store;
  if (Result<void> c = o.outbox->Confirm(p.id); !c.Ok()) return c.Error();
  return true;
}

// What an earlier run left in a kept outbox goes first, as wp sync
// delivers what it holds before reading anew: its batches, and its media
// files, named from the scenario where it has them. The event IDs of the
// media found there, which are not queued again.
Result<std::set<std::string>> deliverLeft(const Context& ctx, const Options& o,
                                          contract::IngestServiceClient& client,
                                          const Scenario& sc, Summary& s,
                                          std::vector<std::string>& kept) {
  std::set<std::string> media;
  Result<std::vector<std::uint64_t>> ids = o.outbox->Ids();
  if (!ids.Ok()) return ids.Error();
  for (std::uint64_t id : *ids) {
    Result<outbox::Item> item = o.outbox->Get(id);
    if (!item.Ok()) return item.Error();
    if (item->label == kBatchLabel) {
      if (Result<void> b = sendBatch(ctx, o, client, id, s); !b.Ok()) {
        return b.Error();
      }
      continue;
    }
    if (item->label.rfind(kMediaLabel, 0) != 0) continue;  // not the demo's
    Pending p{id, {item->label.substr(kMediaLabel.size()), "", "", ""}};
    p.media.file_name = p.media.event_id;
    p.media.mime_type = "application/octet-stream";
    for (const Media& m : sc.media) {
      if (m.event_id == p.media.event_id) {
        p.media.file_name = m.file_name;
        p.media.mime_type = m.mime_type;
      }
    }
    Result<bool> stored = uploadMedia(ctx, o, client, p, s);
    if (!stored.Ok()) return stored.Error();
    if (!*stored) kept.push_back(p.media.file_name);
    media.insert(p.media.event_id);
  }
  return media;
}

}  // namespace

Result<void> Send(const Context& ctx, const Options& o, Summary& s) {
  if (o.server.empty() || !o.outbox || !o.app) {
    return Error::New(
        "demodata: the server, the outbox and the app must all be given");
  }
  Result<Scenario> sc = Generate(o.seed, o.account);
  if (!sc.Ok()) return sc.Error();
  s.batch_id = sc->batch.batch_id();
  s.conversation_id = sc->conversation_id;
  s.call_conversation_id = sc->call_conversation_id;
  contract::IngestServiceClient client(o.server, o.request_timeout);
  std::vector<std::string> kept;
  Result<std::set<std::string>> left =
      deliverLeft(ctx, o, client, *sc, s, kept);
  if (!left.Ok()) return left.Error();
  std::erase_if(sc->media,
                [&](const Media& m) { return left->count(m.event_id) > 0; });
  // Everything is queued before the first network step of this run's own.
  std::vector<Pending> pending;
  Result<std::uint64_t> batch_item = queue(o, *sc, pending);
  if (!batch_item.Ok()) return batch_item.Error();
  if (Result<void> b = sendBatch(ctx, o, client, *batch_item, s); !b.Ok()) {
    return b;
  }
  for (const Pending& p : pending) {
    Result<bool> stored = uploadMedia(ctx, o, client, p, s);
    if (!stored.Ok()) return stored.Error();
    if (!*stored) kept.push_back(p.media.file_name);
  }
  if (!kept.empty()) {
    return Error::New(
        absl::StrFormat("demodata: the server has not confirmed %s in the raw "
                        "store, so they stay in the outbox",
                        JoinWords(kept, ", ")));
  }
  return Ok();
}

}  // namespace zk::demo_data
