/*
 * Sends a WhatsApp message through the Shortcuts app and then checks in WhatsApp's own store that
 * it arrived. SendThroughShortcut drives it: FindSendTarget turns the typed text into a chat and
 * number, the attempt is recorded, the shortcut runs, ConfirmSent polls the store, and landing
 * judges where the message turned up. Expected refusals come back as a SendProblem inside a
 * successful Result, while an error of the Result itself means that a step such as reading the
 * store failed. One Attempt is shared by all the records of a send, with its outcome rewritten
 * each time.
 */
#include "apps/desktop/flows/sending.h"

#include <thread>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/sends.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"
#include "apps/desktop/flows/chat_names.h"
#include "apps/desktop/output/lines.h"
#include "common/numbers.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

namespace {

using wa::Look;
using wa::MessageLine;

}  // namespace

// Takes an ID made of digits, "@" and the person suffix. The length is compared first, which keeps
// the subtractions from wrapping below zero and turns away a bare suffix with nothing before it.
bool NumberChat(std::string_view s) {
  const std::string suffix = "@" + std::string(wa::kPersonSuffix);
  if (s.size() <= suffix.size() ||
      s.substr(s.size() - suffix.size()) != suffix) {
    return false;
  }
  return NumberDigits(s.substr(0, s.size() - suffix.size()), 8);
}

// Drops spaces, hyphens and parentheses and keeps the rest, so "+1 (212) 555-0123" becomes
// "+12125550123". Letters and the plus stay, which leaves it to the caller to tell whether the
// result is a number.
std::string TypedNumber(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '-' && c != '(' && c != ')') out += c;
  }
  return out;
}

Result<std::variant<SendTarget, SendProblem>> FindSendTarget(
    const Context& ctx, Look& look, const std::string& typed,
    Recipient recipient, std::string_view account) {
  using Kind = SendProblem::Kind;
  using Answer = std::variant<SendTarget, SendProblem>;
  const std::optional<std::vector<std::string>> forms =
      TypedNumberForms(typed, account);
  // The first form is the one the target is named by. Text that is no whole number, such as a name
  // or a few digits, goes on to ResolveChat below.
  if (forms && WholeNumber("+" + forms->front())) {
    const std::string ref = "+" + forms->front();
    const std::string id =
        forms->front() + "@" + std::string(wa::kPersonSuffix);
    // The chats keyed by this number (in each form WhatsApp may key it by)
    // and the @lid chats that keep it, newest first.
    std::vector<wa::ChatLine> all;
    for (const std::string& form : *forms) {
      Result<std::vector<wa::ChatLine>> keyed =
          look.Find(ctx, form + "@" + std::string(wa::kPersonSuffix));
      if (!keyed.Ok()) return keyed.Error();
      for (wa::ChatLine& c : *keyed) {
        // The forms are looked up one by one, and a chat found under two of them must be kept
        // once, or it would look like two chats on the number.
        if (std::none_of(all.begin(), all.end(),
                         [&](const auto& a) { return a.id == c.id; })) {
          all.push_back(std::move(c));
        }
      }
    }
    // Sorted again because the lists of several forms were appended one after another. The newest
    // chat ends up first and becomes the target.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.last_at > b.last_at;
    });
    std::vector<wa::ChatLine>* found = &all;
    if (!found->empty()) {
      const wa::ChatLine& chat = (*found)[0];
      SendTarget t{chat.id, DisplayName(chat.name, id), ref, {}, {}};
      for (std::size_t i = 1; i < found->size(); ++i) {
        t.same_number.push_back((*found)[i].id);
      }
      // The number's own ID is added even if no chat has it yet, so that a message landing there
      // counts as this person's.
      if (chat.id != id) t.same_number.push_back(id);
      // Filled only when there was a choice between chats; the chosen one is included, in first
      // place.
      if (found->size() > 1) t.same_number_chats = *found;
      return Answer(std::move(t));
    }
    // No chat has the number, so the target's ID is built from the number itself. Other callers
    // get a problem instead of writing to a stranger.
    if (recipient == Recipient::kNewNumberToo) {
      return Answer(SendTarget{id, DisplayName("", id), ref, {}, {}});
    }
    SendProblem p;
    p.kind = Kind::kNoChatWithNumber;
    p.number = ref;
    return Answer(std::move(p));
  }
  Result<ChatAnswer> resolved = ResolveChat(ctx, look, typed, account);
  if (!resolved.Ok()) return resolved.Error();
  if (ChatProblem* problem = std::get_if<ChatProblem>(&*resolved)) {
    SendProblem p;
    p.kind = Kind::kChat;
    p.chat = std::move(*problem);
    return Answer(std::move(p));
  }
  // Points into `resolved`, which must stay alive and unchanged to the end of the function.
  const std::string* id = &std::get<ChatFound>(*resolved).id;
  Result<std::vector<wa::ChatLine>> found = look.Find(ctx, *id);
  if (!found.Ok()) return found.Error();
  // Only a single match is trusted to describe the chat. Otherwise the ID serves as the name, and
  // the kind is told from the ID.
  const wa::ChatLine* chat = found->size() == 1 ? &(*found)[0] : nullptr;
  const std::string name =
      chat ? DisplayName(chat->name, wa::ShownId(*chat)) : *id;
  const wa::ChatKind kind = chat ? chat->kind : wa::KindOfChat(*id);
  // Either sign is enough: the form of the ID or the kind found for the chat.
  if (wa::IsGroup(*id) || kind == wa::ChatKind::kGroup) {
    SendProblem p;
    p.kind = Kind::kGroup;
    p.name = name;
    return Answer(std::move(p));
  }
  if (!wa::InChatList(kind)) {
    SendProblem p;
    p.kind = Kind::kNotAPersonsChat;
    p.name = name;
    p.chat_kind = kind;
    return Answer(std::move(p));
  }
  // An @lid chat is written to by the number it keeps.
  const std::string number_id = chat ? wa::ShownId(*chat) : *id;
  if (NumberChat(number_id)) {
    SendTarget t{
        *id, name, "+" + std::string(wa::NumberPart(number_id)), {}, {}};
    // The person's other chats on the number count as theirs.
    Result<std::vector<wa::ChatLine>> same = look.Find(ctx, number_id);
    if (!same.Ok()) return same.Error();
    for (const wa::ChatLine& c : *same) {
      if (c.id != *id) t.same_number.push_back(c.id);
    }
    // An @lid chat may receive the message under the number's own ID, so that ID counts as the
    // same person too.
    if (number_id != *id) t.same_number.push_back(number_id);
    return Answer(std::move(t));
  }
  // What is left has no usable number, for example an @lid chat that keeps none, and the shortcut
  // is addressed by number.
  SendProblem p;
  p.kind = Kind::kNoPhoneNumber;
  p.name = name;
  return Answer(std::move(p));
}

// Looks for the text again and again until a message shows up, the wait runs out or something
// fails. An empty list means the wait ran out, not an error. The first look comes before any check
// of the time, so even a wait of zero looks once.
Result<std::vector<MessageLine>> ConfirmSent(const Context& ctx, Look& look,
                                             const std::string& text,
                                             absl::Time earliest,
                                             const SendLimits& limits) {
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    // Each look opens the store anew: one opened while WhatsApp kept no
    // log is read as it stood then, and would never show the message.
    Result<std::unique_ptr<Look>> fresh = wa::OpenLook(look.Path());
    Result<std::vector<MessageLine>> lines =
        fresh.Ok() ? (*fresh)->SentSince(ctx, text, earliest)
                   : Result<std::vector<MessageLine>>(fresh.Error());
    if (!lines.Ok() || !lines->empty()) return lines;
    // Asked after the look, so a message that has already arrived is reported even when the user
    // interrupts.
    if (platform::Interrupted()) return platform::ErrInterrupted;
    const auto waited = std::chrono::steady_clock::now() - began;
    const auto left = limits.confirm_wait - waited;
    if (left <= std::chrono::steady_clock::duration::zero()) {
      return std::vector<MessageLine>();
    }
    // The time waited is rounded down and the limit up: 3.8 s of a 9.5 s limit reads "3 of 10 s".
    if (limits.progress) {
      limits.progress(absl::StrFormat(
          "waiting for the message to show up in WhatsApp: %d of %d s",
          std::chrono::duration_cast<std::chrono::seconds>(waited).count(),
          std::chrono::ceil<std::chrono::seconds>(limits.confirm_wait)
              .count()));
    }
    // Cut to the time left: with 10 s to wait, a check every 2 s and 9 s gone, the nap is 1 s and
    // one last look follows it.
    auto nap = std::min<std::chrono::steady_clock::duration>(
        left, limits.confirm_check);
    // The deadline of the whole send comes before the next look, so the remaining time is slept
    // out and the deadline reported.
    if (auto ctx_left = ctx.Left(); ctx_left && *ctx_left < nap) {
      std::this_thread::sleep_for(*ctx_left);
      return ErrDeadline;
    }
    std::this_thread::sleep_for(nap);
  }
}

namespace {

// The record of one attempt: each outcome is written to sends.jsonl as it
// becomes known.
struct Recorder {
  const settings::Sending& sending;
  // A reference, so that each record is of the same attempt and differs only in outcome and
  // landing place. The attempt must outlive the recorder.
  send_whatsapp_on_this_computer::Attempt& attempt;

  Result<void> operator()(const char* outcome, std::string landed = "") const {
    attempt.outcome = outcome;
    // Set on each call, which clears a landing place left by an earlier one.
    attempt.landed_in = std::move(landed);
    return send_whatsapp_on_this_computer::Record(sending.state_dir, attempt);
  }
};

// A problem of the send to `target`, with the record of it written as
// `outcome` (and why that failed, if it did).
SendProblem recorded(SendProblem::Kind kind, const SendTarget& target,
                     const Recorder& record, const char* outcome,
                     std::string landed = "") {
  SendProblem p;
  p.kind = kind;
  p.target = target;
  // A record that cannot be written does not replace the problem: the kind stays and the write
  // error goes beside it.
  if (Result<void> r = record(outcome, std::move(landed)); !r.Ok()) {
    p.record = r.Error();
  }
  return p;
}

// Why the shortcut did not send, and the outcome recorded for it.
SendProblem shortcutFailed(const Error& sent, const SendTarget& target,
                           const Recorder& record) {
  using Kind = SendProblem::Kind;
  // The two causes with a kind of their own are told apart first; any other error is kept in
  // `cause`.
  if (sent.Is(platform::ErrInterrupted)) {
    return recorded(Kind::kInterrupted, target, record, "interrupted");
  }
  if (sent.Is(send_whatsapp_on_this_computer::ErrNoShortcut)) {
    return recorded(Kind::kNoShortcut, target, record, "no shortcut");
  }
  SendProblem p =
      recorded(Kind::kShortcutFailed, target, record, "shortcut failed");
  p.cause = sent;
  return p;
}

// Where the message landed, as the store shows it: the delivery when it is
// in the target's chat (or anywhere, for a new number), else the problem.
SendAnswer landing(const Result<std::vector<MessageLine>>& found, Delivery d,
                   Recipient recipient, const SendLimits& limits,
                   const Recorder& record) {
  using Kind = SendProblem::Kind;
  const SendTarget& target = d.target;
  if (!found.Ok() && found.Error().Is(platform::ErrInterrupted)) {
    return recorded(Kind::kInterruptedLooking, target, record, "interrupted");
  }
  // Here looking failed, so whether the message arrived is unknown. The record has the same words
  // as for a message that never showed up; the kind tells the two apart.
  if (!found.Ok()) {
    SendProblem p =
        recorded(Kind::kNotLookedFor, target, record, "not in the store");
    p.cause = found.Error();
    return p;
  }
  // One ID per message, repeats included: two messages in one chat list it twice.
  std::vector<std::string> ids;
  for (const MessageLine& m : *found) ids.push_back(m.chat_id);
  const std::string landed = JoinWords(ids, ",");
  if (found->empty()) {
    SendProblem p =
        recorded(Kind::kNotArrived, target, record, "not in the store");
    p.waited = limits.confirm_wait;
    return p;
  }
  if (found->size() == 1) {
    const MessageLine& m = (*found)[0];
    const bool theirs =
        m.chat_id == target.chat_id ||
        std::find(target.same_number.begin(), target.same_number.end(),
                  m.chat_id) != target.same_number.end();
    // For a number without a chat, the ID it will land under cannot be known beforehand, so a
    // single match in any chat is accepted.
    if (theirs || recipient == Recipient::kNewNumberToo) {
      // The message has gone out by now. A failed record gets its own kind, so that it does not
      // read as a failed send.
      if (Result<void> r = record("sent", landed); !r.Ok()) {
        SendProblem p;
        p.kind = Kind::kSentNotRecorded;
        p.target = target;
        p.cause = r.Error();
        return p;
      }
      d.landed = m;
      return d;
    }
    SendProblem p = recorded(Kind::kLandedElsewhere, target, record,
                             "landed in another chat", landed);
    p.landed = *found;
    return p;
  }
  // More than one match is never taken as a delivery, even if all of them are in the target's
  // chat.
  SendProblem p = recorded(Kind::kLandedTwice, target, record,
                           "landed more than once", landed);
  p.landed = *found;
  return p;
}

}  // namespace

Result<SendAnswer> SendThroughShortcut(const std::string& store,
                                       const settings::Sending& sending,
                                       const std::string& ref,
                                       const std::string& text,
                                       Recipient recipient, SendMode mode,
                                       const SendLimits& limits) {
  Result<std::unique_ptr<Look>> opened = wa::OpenLook(store);
  if (!opened.Ok()) return opened.Error();
  Look& look = **opened;
  // The whole send: the shortcut's run, the wait for the message, and time
  // for the store's questions around them.
  const Context overall = Context::Background().WithTimeout(
      limits.shortcut_timeout + limits.confirm_wait + limits.store_allowance);
  Result<std::variant<SendTarget, SendProblem>> found =
      FindSendTarget(overall, look, ref, recipient, sending.account);
  if (!found.Ok()) return found.Error();
  if (SendProblem* p = std::get_if<SendProblem>(&*found)) {
    return SendAnswer(std::move(*p));
  }
  const SendTarget* target = &std::get<SendTarget>(*found);
  send_whatsapp_on_this_computer::Attempt attempt =
      send_whatsapp_on_this_computer::NewAttempt(limits.clock(), target->number,
                                                 target->chat_id, text);
  const Recorder record{sending, attempt};
  Delivery d{*target, attempt.text_length, {}};
  // Ends before the shortcut is touched: the target is found and the attempt recorded, but
  // `landed` stays empty.
  if (mode == SendMode::kDryRun) {
    if (Result<void> r = record("dry run"); !r.Ok()) return r.Error();
    return SendAnswer(std::move(d));
  }
  // Written before the shortcut runs, and nothing is sent if that fails. A send cut short
  // afterwards thus still leaves a trace.
  if (Result<void> r = record("started"); !r.Ok()) {
    SendProblem p;
    p.kind = SendProblem::Kind::kNotRecorded;
    p.target = *target;
    p.cause = r.Error();
    return SendAnswer(std::move(p));
  }
  send_whatsapp_on_this_computer::Shortcuts shortcuts{
      sending.shortcuts_command};
  // The shortcut has a limit of its own within the overall one, which leaves time for looking in
  // the store afterwards.
  Result<void> sent = shortcuts.Send(
      overall.WithTimeout(limits.shortcut_timeout), target->number, text);
  if (!sent.Ok())
    return SendAnswer(shortcutFailed(sent.Error(), *target, record));
  // Lets the message's time in the store lie a little before the attempt's; the margin is
  // kSentEarlierBy seconds.
  const absl::Time earliest =
      attempt.at - absl::FromChrono(std::chrono::seconds(kSentEarlierBy));
  Result<std::vector<MessageLine>> landed =
      ConfirmSent(overall, look, text, earliest, limits);
  return landing(std::move(landed), std::move(d), recipient, limits, record);
}

}  // namespace zk::desktop
