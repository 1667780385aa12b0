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

// The outcome error with the error of the record that followed it.
Error joined(const Error& outcome, const Result<void>& recorded) {
  return recorded.ok() ? outcome : Join(outcome, recorded.error());
}

}  // namespace

bool numberChat(std::string_view s) {
  const std::string suffix = "@" + std::string(wa::personSuffix);
  if (s.size() <= suffix.size() ||
      s.substr(s.size() - suffix.size()) != suffix) {
    return false;
  }
  return numberDigits(s.substr(0, s.size() - suffix.size()), 8);
}

std::string typedNumber(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '-' && c != '(' && c != ')') out += c;
  }
  return out;
}

namespace {

std::string_view kindWords(wa::ChatKind k) {
  switch (k) {
    case wa::ChatKind::kStatus:
      return "status feed";
    case wa::ChatKind::kBroadcast:
      return "broadcast list";
    case wa::ChatKind::kChannel:
      return "channel";
    default:
      return "chat";
  }
}

}  // namespace

Result<sendTarget> findSendTarget(const Context& ctx, Look& look,
                                  const std::string& typed, Recipient recipient,
                                  std::string_view program,
                                  std::string_view account) {
  const std::optional<std::vector<std::string>> forms =
      typedNumberForms(typed, account);
  if (forms && wholeNumber("+" + forms->front())) {
    const std::string ref = "+" + forms->front();
    const std::string id = forms->front() + "@" + std::string(wa::personSuffix);
    // The chats keyed by this number (in each form WhatsApp may key it by)
    // and the @lid chats that keep it, newest first.
    std::vector<wa::ChatLine> all;
    for (const std::string& form : *forms) {
      Result<std::vector<wa::ChatLine>> keyed =
          look.Find(ctx, form + "@" + std::string(wa::personSuffix));
      if (!keyed.ok()) return keyed.error();
      for (wa::ChatLine& c : *keyed) {
        if (std::none_of(all.begin(), all.end(),
                         [&](const auto& a) { return a.id == c.id; })) {
          all.push_back(std::move(c));
        }
      }
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.last_at > b.last_at;
    });
    std::vector<wa::ChatLine>* found = &all;
    if (!found->empty()) {
      const wa::ChatLine& chat = (*found)[0];
      sendTarget t{chat.id, displayName(chat.name, id), ref, {}, ""};
      for (std::size_t i = 1; i < found->size(); ++i) {
        t.sameNumber.push_back((*found)[i].id);
      }
      if (chat.id != id) t.sameNumber.push_back(id);
      t.note = otherChatsNote(*found);
      return t;
    }
    if (recipient == Recipient::kNewNumberToo) {
      return sendTarget{id, displayName("", id), ref, {}, ""};
    }
    return Error::New(absl::StrFormat(
        "WhatsApp on this computer has no chat with %s. To write to a number "
        "for "
        "the first time, add --new: %s wp send %s \"TEXT\" --new",
        ref, program, ref));
  }
  const std::string& ref = typed;
  Result<std::string> id = resolveChat(ctx, look, ref, program, account);
  if (!id.ok()) return id.error();
  Result<std::vector<wa::ChatLine>> found = look.Find(ctx, *id);
  if (!found.ok()) return found.error();
  const wa::ChatLine* chat = found->size() == 1 ? &(*found)[0] : nullptr;
  const std::string name =
      chat ? displayName(chat->name, wa::shownID(*chat)) : *id;
  const wa::ChatKind kind = chat ? chat->kind : wa::chatKind(*id);
  if (wa::IsGroup(*id) || kind == wa::ChatKind::kGroup) {
    return Error::New(absl::StrFormat(
        "%s is a group; send works for one person's chat in this version",
        name));
  }
  if (!wa::inChatList(kind)) {
    return Error::New(absl::StrFormat(
        "%s is a %s, not a person's chat; send works for one person's chat",
        name, kindWords(kind)));
  }
  // An @lid chat is written to by the number it keeps.
  const std::string number_id = chat ? wa::shownID(*chat) : *id;
  if (numberChat(number_id)) {
    sendTarget t{
        *id, name, "+" + std::string(wa::numberPart(number_id)), {}, ""};
    // The person's other chats on the number count as theirs.
    Result<std::vector<wa::ChatLine>> same = look.Find(ctx, number_id);
    if (!same.ok()) return same.error();
    for (const wa::ChatLine& c : *same) {
      if (c.id != *id) t.sameNumber.push_back(c.id);
    }
    if (number_id != *id) t.sameNumber.push_back(number_id);
    return t;
  }
  return Error::New(
      absl::StrFormat("WhatsApp keeps no phone number for %s, so send cannot "
                      "write to it; use the "
                      "person's number",
                      name));
}

Result<std::vector<MessageLine>> confirmSent(const Context& ctx, Look& look,
                                             const std::string& text,
                                             absl::Time earliest,
                                             const SendLimits& limits) {
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    // Each look opens the store anew: one opened while WhatsApp kept no
    // log is read as it stood then, and would never show the message.
    Result<std::unique_ptr<Look>> fresh = wa::OpenLook(look.path());
    Result<std::vector<MessageLine>> lines =
        fresh.ok() ? (*fresh)->SentSince(ctx, text, earliest)
                   : Result<std::vector<MessageLine>>(fresh.error());
    if (!lines.ok() || !lines->empty()) return lines;
    if (platform::Interrupted()) return platform::ErrInterrupted;
    const auto waited = std::chrono::steady_clock::now() - began;
    const auto left = limits.confirm_wait - waited;
    if (left <= std::chrono::steady_clock::duration::zero()) {
      return std::vector<MessageLine>();
    }
    if (limits.progress) {
      limits.progress(absl::StrFormat(
          "waiting for the message to show up in WhatsApp: %d of %d s",
          std::chrono::duration_cast<std::chrono::seconds>(waited).count(),
          std::chrono::ceil<std::chrono::seconds>(limits.confirm_wait)
              .count()));
    }
    auto nap = std::min<std::chrono::steady_clock::duration>(
        left, limits.confirm_check);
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
  send_whatsapp_on_this_computer::Attempt& attempt;

  Result<void> operator()(const char* outcome, std::string landed = "") const {
    attempt.outcome = outcome;
    attempt.landed_in = std::move(landed);
    return send_whatsapp_on_this_computer::Record(sending.state_dir, attempt);
  }
};

// Why the shortcut did not send, and the outcome recorded for it.
Error shortcutFailed(const Error& sent, const sendTarget& target,
                     const Recorder& record, std::string_view name) {
  if (sent.Is(platform::ErrInterrupted)) {
    Error e = Error::WithCause(
        absl::StrFormat("interrupted: the shortcut was stopped. Look at the "
                        "chat with %s before sending again",
                        target.name),
        sent);
    return joined(e, record("interrupted"));
  }
  if (sent.Is(send_whatsapp_on_this_computer::ErrNoShortcut)) {
    Error e = Error::WithCause(
        absl::StrFormat(
            "the %s shortcut is not in Shortcuts on this Mac, so nothing "
            "was sent. Set it up with: %s wp send-setup",
            send_whatsapp_on_this_computer::kShortcutName, name),
        sent);
    return joined(e, record("no shortcut"));
  }
  Error e = Error::WithCause(
      absl::StrFormat("the shortcut did not finish (%s). Look at the chat with "
                      "%s before sending again",
                      sent.Message(), target.name),
      sent);
  return joined(e, record("shortcut failed"));
}

// Where the message landed, as the store shows it: the delivery when it is
// in the target's chat (or anywhere, for a new number), else the error.
Result<delivery> landing(const Result<std::vector<MessageLine>>& found,
                         delivery d, Recipient recipient,
                         const SendLimits& limits, const Recorder& record) {
  const sendTarget& target = d.target;
  if (!found.ok() && found.error().Is(platform::ErrInterrupted)) {
    Error e = Error::WithCause(
        absl::StrFormat("interrupted while looking for the message; it may "
                        "have been sent. Look at the chat with %s before "
                        "sending again",
                        target.name),
        found.error());
    return joined(e, record("interrupted"));
  }
  if (!found.ok()) return joined(found.error(), record("not in the store"));
  std::vector<std::string> ids;
  for (const MessageLine& m : *found) ids.push_back(m.chat_id);
  const std::string landed = JoinWords(ids, ",");
  if (found->empty()) {
    Error e = Error::New(absl::StrFormat(
        "WhatsApp took the message, but it is not in WhatsApp's store after %d "
        "seconds. Look at the chat with %s before sending again",
        std::chrono::duration_cast<std::chrono::seconds>(limits.confirm_wait)
            .count(),
        target.name));
    return joined(e, record("not in the store"));
  }
  if (found->size() == 1) {
    const MessageLine& m = (*found)[0];
    const bool theirs =
        m.chat_id == target.chatID ||
        std::find(target.sameNumber.begin(), target.sameNumber.end(),
                  m.chat_id) != target.sameNumber.end();
    if (theirs || recipient == Recipient::kNewNumberToo) {
      if (Result<void> r = record("sent", landed); !r.ok()) {
        return Wrap(
            "the message was sent, but the record of sends could not be "
            "written: ",
            r.error());
      }
      d.landed = m;
      return d;
    }
    // Two chats never read as one: the same name is told apart by IDs.
    std::string there = displayName(m.chat_name, m.chat_id);
    std::string meant = target.name;
    if (there == meant) {
      there += " (" + visible(m.chat_id) + ")";
      meant += " (" + visible(target.chatID) + ")";
    }
    Error e = Error::New(absl::StrFormat(
        "the message landed in %s, not in %s. Look at both chats", there,
        meant));
    return joined(e, record("landed in another chat", landed));
  }
  std::vector<std::string> names;
  for (const MessageLine& m : *found) {
    names.push_back(displayName(m.chat_name, m.chat_id));
  }
  Error e =
      Error::New(absl::StrFormat("the message is in WhatsApp's store %d times "
                                 "(%s). Look at the chat before "
                                 "sending again",
                                 found->size(), JoinWords(names, ", ")));
  return joined(e, record("landed more than once", landed));
}

}  // namespace

Result<delivery> sendThroughShortcut(const std::string& store,
                                     const settings::Sending& sending,
                                     const std::string& ref,
                                     const std::string& text,
                                     Recipient recipient, SendMode mode,
                                     const SendLimits& limits) {
  Result<std::unique_ptr<Look>> opened = wa::OpenLook(store);
  if (!opened.ok()) return opened.error();
  Look& look = **opened;
  // The whole send: the shortcut's run, the wait for the message, and time
  // for the store's questions around them.
  const Context overall = Context::Background().WithTimeout(
      limits.shortcut_timeout + limits.confirm_wait + limits.store_allowance);
  Result<sendTarget> target = findSendTarget(overall, look, ref, recipient,
                                             limits.program, sending.account);
  if (!target.ok()) return target.error();
  send_whatsapp_on_this_computer::Attempt attempt =
      send_whatsapp_on_this_computer::NewAttempt(limits.clock(), target->number,
                                                 target->chatID, text);
  const Recorder record{sending, attempt};
  delivery d{*target, attempt.text_length, {}};
  if (mode == SendMode::kDryRun) {
    if (Result<void> r = record("dry run"); !r.ok()) return r.error();
    return d;
  }
  if (Result<void> r = record("started"); !r.ok()) {
    return Wrap(
        "nothing was sent, because the record of sends could not be written: ",
        r.error());
  }
  send_whatsapp_on_this_computer::Shortcuts shortcuts{
      sending.shortcuts_command};
  Result<void> sent = shortcuts.Send(
      overall.WithTimeout(limits.shortcut_timeout), target->number, text);
  if (!sent.ok())
    return shortcutFailed(sent.error(), *target, record, limits.program);
  const absl::Time earliest =
      attempt.at - absl::FromChrono(std::chrono::seconds(sentEarlierBy));
  Result<std::vector<MessageLine>> landed =
      confirmSent(overall, look, text, earliest, limits);
  return landing(std::move(landed), std::move(d), recipient, limits, record);
}

}  // namespace zk::desktop
