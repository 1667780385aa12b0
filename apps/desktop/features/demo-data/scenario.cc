/*
 * Builds a made-up conversation of twelve events with three media files, repeatable from a seed
 * and an account. Generate makes a Builder whose random generator, clock and sequence number are
 * shared by all events; each new event moves the clock on and is appended to the scenario's batch.
 * The ID returned for an event is kept, because later reactions, edits and deletions, and the
 * media files, refer to it. Since one generator feeds everything, adding or moving a draw changes
 * all values drawn after it.
 */
#include "apps/desktop/features/demo-data/scenario.h"

#include <pcg_random.hpp>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/demo-data/wav.h"
#include "common/sha256.h"
#include "common/text.h"
#include "contract/event-id-format/eventids.h"

namespace zk::demo_data {

namespace {

using zarnik::v1::Event;

// Writes into the scenario it is given and keeps only a reference, so that scenario must outlive
// it. The caller sets at and seq before the first event.
class Builder {
 public:
  // A negative seed wraps to a large unsigned value, which is well defined, so it gives a
  // repeatable scenario too.
  Builder(std::int64_t seed, Scenario& scenario)
      : rng(static_cast<std::uint64_t>(seed), kRngStream), s(scenario) {}

  // Gives a number from 0 up to n - 1; n must be above zero.
  std::int64_t Draw(std::int64_t n) {
    return static_cast<std::int64_t>(rng(static_cast<std::uint64_t>(n)));
  }

  // Takes one draw per byte and writes two digits for each, so Hex(8) gives 16 characters.
  std::string Hex(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += absl::StrFormat("%02X", Draw(256));
    return out;
  }

  // The ID is worked out from the event, so its other fields must be filled in before this call.
  // On failure nothing is added to the batch.
  Result<std::string> Add(Event e) {
    Result<std::string> id = eventids::ForEvent(&e);
    if (!id.Ok()) return Wrap("demodata: ", id.Error());
    e.set_event_id(*id);
    *s.batch.add_events() = std::move(e);
    return *id;
  }

  // One WhatsApp event; `body` sets its body.
  template <typename Body>
  Result<std::string> WhatsApp(zarnik::v1::Direction dir, const char* lang,
                               Body body) {
    // Adds 20000 to 299999 milliseconds, from 20 seconds to just under 5 minutes, so events are
    // strictly in order of time.
    at += Draw(280000) + 20000;
    seq += 1;
    Event e;
    e.set_channel(zarnik::v1::CHANNEL_WHATSAPP);
    e.set_account(s.account);
    e.set_conversation_id(s.conversation_id);
    e.set_direction(dir);
    e.set_occurred_at_unix_ms(at);
    // Capture follows the event by 1500 to 3999 milliseconds. This draw comes before those for the
    // message ID, and swapping them would change both.
    e.set_captured_at_unix_ms(at + 1500 + Draw(2500));
    e.set_source_sequence(seq);
    e.set_language(lang);
    // Both forms come to 20 characters: 4 and 16 digits going out, 2 and 18 coming in. The sender
    // is the account or the client to match the direction.
    if (dir == zarnik::v1::DIRECTION_OUTBOUND) {
      e.set_source_message_id("3EB0" + Hex(8));
      e.set_sender(s.account);
    } else {
      e.set_source_message_id("3A" + Hex(9));
      e.set_sender("+99900000142");
    }
    // Runs before Add, so the ID is computed from an event that already has its body.
    body(e);
    return Add(std::move(e));
  }

  Result<std::string> Call() {
    // Moves the shared clock on by 1 to just under 11 minutes. The message ID below is made from
    // the new time, so the clock must move first.
    at += Draw(600000) + 60000;
    Event e;
    e.set_source_message_id(absl::StrFormat("call:%d", at));
    const std::int64_t c = Draw(4000);
    e.set_channel(zarnik::v1::CHANNEL_PHONE);
    e.set_account(s.account);
    // The call has a conversation ID of its own, separate from the chat's, and takes no sequence
    // number.
    e.set_conversation_id(s.call_conversation_id);
    e.set_direction(zarnik::v1::DIRECTION_OUTBOUND);
    e.set_occurred_at_unix_ms(at);
    e.set_captured_at_unix_ms(at + 4000 + c);
    e.set_sender(s.account);
    zarnik::v1::CallBody* b = e.mutable_call();
    b->set_duration_ms(kCallDurationMs);
    b->set_answered(true);
    b->set_video(false);
    return Add(std::move(e));
  }

  pcg64 rng;
  std::int64_t at = 0;
  std::int64_t seq = 0;
  Scenario& s;
};

}  // namespace

std::string BatchID(std::int64_t seed, const std::string& account) {
  // The length of 18 is given so that the zero byte after the 17 letters and dots is hashed too; a
  // plain C string would stop before it. The second zero byte marks where the account ends. The
  // random generator is not used, so the batch ID depends on the seed and account alone.
  const Sha256::Digest d = Sha256()
                               .Add(std::string_view("zarnik.fake.batch\0", 18))
                               .Add(account)
                               .Add(std::string_view("\0", 1))
                               .AddBigEndian(static_cast<std::uint64_t>(seed))
                               .Finish();
  return eventids::UuidFromDigest(d.data());
}

// One function on purpose: the twelve events read in the order they happen
// in the conversation, and the random draws must stay in this order for a
// seed to give the same scenario, byte for byte.
Result<Scenario> Generate(std::int64_t seed, std::string account) {
  // The default is filled in first, so the account has at least one character when the next line
  // looks at it.
  if (account.empty()) account = "+99900000101";
  if (account[0] != '+') {
    return Error::New(absl::StrFormat("demodata: account %s is not in E.164",
                                      Quote(account)));
  }
  Scenario s;
  s.seed = seed;
  s.account = account;
  s.conversation_id = "99900000142@s.whatsapp.net";
  s.call_conversation_id = "+99900000142";
  s.batch.set_batch_id(BatchID(seed, account));
  s.batch.set_time_zone("Asia/Jerusalem");
  Builder b(seed, s);
  // The start is a whole number of minutes after the epoch, as each drawn minute is 60000
  // milliseconds. These two draws come before those of any event.
  b.at = kScenarioEpoch + b.Draw(kScenarioWeekMinutes) * 60000;
  b.seq = b.Draw(50000) + 1000;
  using zarnik::v1::DIRECTION_INBOUND;
  using zarnik::v1::DIRECTION_OUTBOUND;
  const auto text = [](const char* t) {
    // Keeps the pointer, not a copy of the text, which is fine for the string literals passed here
    // because they last as long as the program.
    return [t](Event& e) { e.mutable_text()->set_text(t); };
  };
  // Positions count from 0, and the code below relies on them: the voice note is ids[3], the price
  // sheet ids[4] and the call ids[11]. An event put in between shifts all later positions.
  std::vector<std::string> ids;  // the events' IDs, in order
  Result<std::string> failed = std::string();
  // Keeps each event's ID; the first failure ends the scenario.
  const auto run = [&](Result<std::string> r) {
    if (!r.Ok()) {
      failed = r;
      return false;
    }
    ids.push_back(*r);
    return true;
  };
  if (!run(b.WhatsApp(DIRECTION_INBOUND, "he",
                      text("\u05e9\u05dc\u05d5\u05dd, "
                           "\u05e8\u05d0\u05d9\u05ea\u05d9 \u05d0\u05ea "
                           "\u05d4\u05de\u05d5\u05d3\u05e2\u05d4 \u05e2\u05dc "
                           "\u05d4\u05d3\u05d9\u05e8\u05d4 "
                           "\u05d1\u05e8\u05d7\u05d5\u05d1 "
                           "\u05d4\u05d3\u05d5\u05d2\u05de\u05d4 12. "
                           "\u05d4\u05d9\u05d0 \u05e2\u05d3\u05d9\u05d9\u05df "
                           "\u05e4\u05e0\u05d5\u05d9\u05d4?"))) ||
      !run(b.WhatsApp(DIRECTION_OUTBOUND, "he",
                      text("\u05e9\u05dc\u05d5\u05dd! \u05db\u05df, "
                           "\u05d4\u05d3\u05d9\u05e8\u05d4 "
                           "\u05e4\u05e0\u05d5\u05d9\u05d4. \u05de\u05ea\u05d9 "
                           "\u05e0\u05d5\u05d7 "
                           "\u05dc\u05da \u05dc\u05d1\u05d5\u05d0 "
                           "\u05dc\u05e8\u05d0\u05d5\u05ea "
                           "\u05d0\u05d5\u05ea\u05d4?"))) ||
      !run(b.WhatsApp(
          DIRECTION_INBOUND, "en",
          text("Great. Could you send the floor plan and the price first?"))) ||
      !run(b.WhatsApp(DIRECTION_OUTBOUND, "he", [](Event& e) {
        e.mutable_voice_note()->set_duration_ms(kVoiceNoteDurationMs);
      }))) {
    return failed.Error();
  }
  // The tone is as long as the duration stated in the event, so the file and the event agree.
  s.media.push_back({ids[3], "voice-note-SAMPLE.wav", "audio/wav",
                     WAV({Tone(kVoiceNoteDurationMs, kVoiceNoteToneHz)})});
  if (!run(b.WhatsApp(DIRECTION_OUTBOUND, "en", [](Event& e) {
        zarnik::v1::FileBody* f = e.mutable_file();
        f->set_file_name("price-sheet-SAMPLE.txt");
        f->set_mime_type("text/plain");
        f->set_caption("Price sheet (sample, not a real offer)");
      }))) {
    return failed.Error();
  }
  s.media.push_back(
      {ids[4], "price-sheet-SAMPLE.txt", "text/plain",
       absl::StrFormat("SYNTHETIC TEST FILE\nseed %d\nExample Street 12, flat "
                       "3\nPrice: 0000 (placeholder)\n",
                       seed)});
  // A copy, so it stays valid when ids grows and moves its strings.
  const std::string price = ids[4];
  if (!run(b.WhatsApp(DIRECTION_INBOUND, "",
                      [&](Event& e) {
                        e.mutable_reaction()->set_target_event_id(price);
                        e.mutable_reaction()->set_emoji("\U0001F44D");
                      })) ||
      !run(b.WhatsApp(DIRECTION_OUTBOUND, "en",
                      text("Viewing is possible on Thursday at 17:00.")))) {
    return failed.Error();
  }
  // Position 5 is the reaction, so the viewing message is at 6. The edit below points to it and
  // changes 17:00 to 18:00 as a new event, leaving the first one in the batch.
  const std::string viewing = ids[6];
  if (!run(b.WhatsApp(DIRECTION_OUTBOUND, "en",
                      [&](Event& e) {
                        e.mutable_edit()->set_target_event_id(viewing);
                        e.mutable_edit()->set_new_text(
                            "Viewing is possible on Thursday at 18:00.");
                      })) ||
      !run(b.WhatsApp(DIRECTION_OUTBOUND, "en",
                      text("Sorry, that was meant for another chat.")))) {
    return failed.Error();
  }
  // The edit took position 7, so this is the message that the next event deletes; both the message
  // and its deletion stay in the batch.
  const std::string sorry = ids[8];
  if (!run(b.WhatsApp(DIRECTION_OUTBOUND, "",
                      [&](Event& e) {
                        e.mutable_delete_()->set_target_event_id(sorry);
                      })) ||
      !run(b.WhatsApp(
          DIRECTION_INBOUND, "he",
          text("\u05ea\u05d5\u05d3\u05d4, \u05e0\u05ea\u05e8\u05d0\u05d4 "
               "\u05d1\u05d9\u05d5\u05dd \u05d7\u05de\u05d9\u05e9\u05d9."))) ||
      !run(b.Call())) {
    return failed.Error();
  }
  // The call is the twelfth event. Its two tones, one for the agent and one for the client, both
  // last as long as the call.
  s.media.push_back({ids[11], "call-SAMPLE.wav", "audio/wav",
                     WAV({Tone(kCallDurationMs, kAgentToneHz),
                          Tone(kCallDurationMs, kClientToneHz)})});
  return s;
}

// The order of the lines is fixed here, and counts are plain decimal numbers, so twelve events
// sent give events_sent=12.
std::vector<std::string> Summary::Lines() const {
  return {"batch_id=" + batch_id,
          "conversation_id=" + conversation_id,
          "call_conversation_id=" + call_conversation_id,
          absl::StrFormat("events_sent=%d", events_sent),
          absl::StrFormat("events_new=%d", events_new),
          absl::StrFormat("events_duplicate=%d", events_duplicate),
          absl::StrFormat("media_uploaded=%d", media_uploaded),
          absl::StrFormat("media_new=%d", media_new),
          absl::StrFormat("media_in_raw_store=%d", media_in_raw_store),
          absl::StrFormat("bytes_uploaded=%d", bytes_uploaded)};
}

}  // namespace zk::demo_data
