/*
 * Turns the problems found by the chat lookup and the send flow into sentences that say what
 * happened and, mostly, what to do next. A send problem that is really a chat problem is handed on
 * to the chat wording, so both read the same. Helpers build the longer texts, such as the list of
 * matching chats. The functions keep no state and print nothing: they return an Error or a string
 * for the caller to show.
 */
#include "apps/desktop/commands/words.h"

#include <map>

#include "absl/strings/str_format.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/settings/names.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

namespace {

// The list of an ambiguity: each chat by its name, told apart by its
// number where names repeat, and by its ID where both do.
std::string ambiguity(const ChatProblem& p) {
  // Works in two passes, because a name can only be marked as repeated once all are counted. Two
  // chats named Dana with different numbers are each listed with their number; if name and number
  // both repeat, the ID follows after a dot. A name that occurs once stands alone.
  const std::vector<wa::ChatLine>& found = p.matches;
  std::string msg = CountLine(static_cast<std::int64_t>(found.size()),
                              "chat matches", "chats match") +
                    " \"" + p.typed + "\":";
  std::vector<std::string> shown;
  std::map<std::string, int> times;
  std::vector<std::string> numbers;
  std::map<std::string, int> numbered;
  for (const wa::ChatLine& c : found) {
    shown.push_back(ChatName(c.name, c.push_name, wa::ShownId(c)));
    ++times[shown.back()];
    numbers.push_back(PersonName(wa::Handle(wa::ShownId(c))));
    // Counts the pair of name and number. The line break keeps the two parts apart in the key, and
    // the lookup below must build the key in the same way.
    ++numbered[shown.back() + "\n" + numbers.back()];
  }
  // Only the first kMaxSuggested matches are listed, but the counts cover all of them, so a name
  // stays marked when its double falls past the cut. With 10 matches the list shows 8 and then
  // "…", while the heading still says 10.
  for (std::size_t i = 0; i < found.size() && i < kMaxSuggested; ++i) {
    msg += "\n  " + shown[i];
    if (times[shown[i]] > 1) {
      // The same name and number twice is one person's two chats: their
      // IDs tell them apart.
      const std::string& its_number = numbers[i];
      msg += " (" + its_number +
             (numbered[shown[i] + "\n" + its_number] > 1
                  ? " \u00b7 " + Visible(found[i].id)
                  : "") +
             ")";
    }
  }
  if (found.size() > kMaxSuggested) msg += "\n  \u2026";
  msg += p.part_of_number ? "\nUse the whole number, or more of the name"
                          : "\nUse more of the name, or the number";
  return msg;
}

std::string_view kindWords(wa::ChatKind k) {
  switch (k) {
    case wa::ChatKind::kStatus:
      return "status feed";
    case wa::ChatKind::kBroadcast:
      return "broadcast list";
    case wa::ChatKind::kChannel:
      return "channel";
    // Kinds without words of their own, groups among them, read as "chat"; SendProblemError words
    // a group before it would ask here.
    default:
      return "chat";
  }
}

// Why it did not land where it was meant to: two chats never read as one,
// so the same name is told apart by IDs.
std::string elsewhere(const SendProblem& p) {
  // The landed list must hold at least one message, since front() of an empty vector is undefined.
  const wa::MessageLine& m = p.landed.front();
  std::string there = DisplayName(m.chat_name, m.chat_id);
  std::string meant = p.target.name;
  // Equal names would give "landed in Dana, not in Dana", so then both sides get their chat ID,
  // and not just one.
  if (there == meant) {
    there += " (" + Visible(m.chat_id) + ")";
    meant += " (" + Visible(p.target.chat_id) + ")";
  }
  return absl::StrFormat(
      "the message landed in %s, not in %s. Look at both chats", there, meant);
}

}  // namespace

Error ChatProblemError(const ChatProblem& p, std::string_view program) {
  switch (p.kind) {
    case ChatProblem::Kind::kNoMatch:
      return Error::New(
          absl::StrFormat("no chat matches %s. To list every chat: %s wp find",
                          Quote(p.typed), program));
    case ChatProblem::Kind::kNoCountry:
      return Error::New(absl::StrFormat(
          "no chat matches %s, which has no country code: write it with + "
          "and the country code, such as +44 7700 900123, or set %s to your "
          "own number so that numbers of your country may be written as you "
          "dial them",
          Quote(p.typed), settings::kWhatsAppAccount.name));
    // Leaves the switch for the return at the end, so every path through the function returns an
    // Error.
    case ChatProblem::Kind::kAmbiguous:
      break;
  }
  return Error::New(ambiguity(p));
}

// The order of the input matters: the first chat is taken as the one in use, and the rest are
// listed as older. Two chats give "an older chat" with one ID, three give "older chats" with two;
// none or one gives an empty string, which callers take as nothing to say.
std::string OtherChatsNote(const std::vector<wa::ChatLine>& newest_first) {
  if (newest_first.size() < 2) return "";
  std::vector<std::string> others;
  for (std::size_t i = 1; i < newest_first.size(); ++i) {
    others.push_back(Visible(newest_first[i].id));
  }
  return absl::StrFormat(
      "%s also has %s on this number (%s); this is the one with the newest "
      "message",
      DisplayName(newest_first[0].name, wa::ShownId(newest_first[0])),
      others.size() == 1 ? "an older chat" : "older chats",
      JoinWords(others, ", "));
}

// The kinds fall into two groups. Those that return inside the switch are complete as they are.
// The others fill `e` and break, so that the last line can add a failure to write the record. A
// new kind has to choose between the two, or that second failure is lost.
Error SendProblemError(const SendProblem& p, std::string_view program) {
  using Kind = SendProblem::Kind;
  const std::string& who = p.target.name;
  Error e = Error::New("");
  switch (p.kind) {
    case Kind::kChat:
      return ChatProblemError(p.chat, program);
    case Kind::kNoChatWithNumber:
      return Error::New(absl::StrFormat(
          "WhatsApp on this computer has no chat with %s. To write to a "
          "number for the first time, add --new: %s wp send %s \"TEXT\" --new",
          p.number, program, p.number));
    case Kind::kGroup:
      return Error::New(absl::StrFormat(
          "%s is a group; send works for one person's chat in this version",
          p.name));
    case Kind::kNotAPersonsChat:
      return Error::New(absl::StrFormat(
          "%s is a %s, not a person's chat; send works for one person's chat",
          p.name, kindWords(p.chat_kind)));
    case Kind::kNoPhoneNumber:
      return Error::New(absl::StrFormat(
          "WhatsApp keeps no phone number for %s, so send cannot write to it; "
          "use the person's number",
          p.name));
    case Kind::kNotRecorded:
      // The cause is dereferenced without a test here and in the kinds kSentNotRecorded,
      // kShortcutFailed and kNotLookedFor, so whoever builds such a problem must set it.
      return Wrap(
          "nothing was sent, because the record of sends could not be "
          "written: ",
          *p.cause);
    // Here the failed record is the problem itself, so the text is returned at once and not joined
    // with the record's error below.
    case Kind::kSentNotRecorded:
      return Wrap(
          "the message was sent, but the record of sends could not be "
          "written: ",
          *p.cause);
    case Kind::kInterrupted:
      // The words are for the user; ErrInterrupted goes along as the cause, so the kind of failure
      // is not reduced to text.
      e = Error::WithCause(
          absl::StrFormat("interrupted: the shortcut was stopped. Look at the "
                          "chat with %s before sending again",
                          who),
          platform::ErrInterrupted);
      break;
    case Kind::kNoShortcut:
      e = Error::WithCause(
          absl::StrFormat(
              "the %s shortcut is not in Shortcuts on this Mac, so nothing "
              "was sent. Set it up with: %s wp send-setup",
              send_whatsapp_on_this_computer::kShortcutName, program),
          send_whatsapp_on_this_computer::ErrNoShortcut);
      break;
    case Kind::kShortcutFailed:
      e = Error::WithCause(
          absl::StrFormat("the shortcut did not finish (%s). Look at the chat "
                          "with %s before sending again",
                          p.cause->Message(), who),
          *p.cause);
      break;
    case Kind::kInterruptedLooking:
      e = Error::WithCause(
          absl::StrFormat("interrupted while looking for the message; it may "
                          "have been sent. Look at the chat with %s before "
                          "sending again",
                          who),
          platform::ErrInterrupted);
      break;
    case Kind::kNotLookedFor:
      // The cause is passed on in its own words, with nothing put in front.
      e = *p.cause;
      break;
    case Kind::kNotArrived:
      e = Error::New(absl::StrFormat(
          "WhatsApp took the message, but it is not in WhatsApp's store after "
          "%d seconds. Look at the chat with %s before sending again",
          std::chrono::duration_cast<std::chrono::seconds>(p.waited).count(),
          who));
      break;
    case Kind::kLandedElsewhere:
      e = Error::New(elsewhere(p));
      break;
    case Kind::kLandedTwice: {
      std::vector<std::string> names;
      for (const wa::MessageLine& m : p.landed) {
        names.push_back(DisplayName(m.chat_name, m.chat_id));
      }
      e = Error::New(absl::StrFormat(
          "the message is in WhatsApp's store %d times (%s). Look at the chat "
          "before sending again",
          p.landed.size(), JoinWords(names, ", ")));
      break;
    }
  }
  // The send's own problem comes first and the record's second, and only when writing the record
  // failed too.
  return p.record ? Join(e, *p.record) : e;
}

}  // namespace zk::desktop
