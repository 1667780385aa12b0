// wp send and wp send-setup: one text to one person's chat through the send
// shortcut, confirmed in WhatsApp's own store; and the shortcut offered.
#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/commands/words.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"
#include "apps/desktop/flows/chat_names.h"
#include "apps/desktop/flows/sending.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/output/progress.h"
#include "common/numbers.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

namespace {

constexpr OnOffOption kNewNumber{
    "new", "write to a whole number that has no chat on this computer yet"};
constexpr OnOffOption kDryRun{
    "dry-run", "check everything and record the attempt, but send nothing"};

}  // namespace

void SendOptions(OptionSet& set) {
  set.Add(kNewNumber);
  set.Add(kDryRun);
}

// Copies the limits from the environment; the progress callback is not among them and is set by
// the caller that has a progress line.
SendLimits SendLimitsFrom(const Env& env) {
  SendLimits l;
  l.clock = env.clock;
  l.shortcut_timeout = env.shortcut_timeout;
  l.confirm_wait = env.confirm_wait;
  l.confirm_check = env.confirm_check;
  l.store_allowance = env.store_allowance;
  return l;
}

Outcome WhatsAppSend(const Call& c) {
  const OptionSet& set = c.options;
  const std::string ref(TrimSpace(c.words[0]));
  const std::string text(TrimSpace(c.words[1]));
  if (text.empty()) return Outcome::Refused("the text to send is empty");
  const Recipient recipient =
      set.Get(kNewNumber) ? Recipient::kNewNumberToo : Recipient::kKnownChat;
  // The account's number helps to read numbers typed without a country code. The result is empty
  // when the words cannot be read as a number, which is no error yet, since they may be a chat's
  // name.
  const std::optional<std::vector<std::string>> forms =
      TypedNumberForms(ref, settings::AccountNumber(c.lookup));
  // Only --new insists on a whole number, because there is no chat yet to match a name or part of
  // a number against. The first form is tested with a + put in front.
  if (recipient == Recipient::kNewNumberToo &&
      !(forms && WholeNumber("+" + forms->front()))) {
    return Outcome::Refused(
        absl::StrFormat("--new needs a whole number with + and the country "
                        "code, such as +999812345678, got %s",
                        Quote(ref)));
  }
  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(c.lookup);
  if (!store.Ok()) return Outcome::Configuration(store.Error(), true);
  const settings::Sending sending = settings::LoadSending(c.lookup);
  // Checked before anything is started, since a send must be able to leave its record.
  if (sending.state_dir.empty()) {
    return Outcome::Failed(
        absl::StrFormat("no state folder to keep the record of sends in, and "
                        "nothing is sent without one. Run: %s setup, or set %s",
                        c.env.name, settings::kStateDir.name),
        kExitUsage);
  }
  const SendMode mode = set.Get(kDryRun) ? SendMode::kDryRun : SendMode::kSend;
  // Ctrl-C stops the shortcut's process group (it runs in a group of its
  // own, out of the terminal's reach), and the attempt is recorded.
  platform::InterruptScope interrupts;
  ProgressLine progress(c.err, c.env.stderr_is_terminal());
  SendLimits limits = SendLimitsFrom(c.env);
  // The callback holds a reference to the progress line, which is declared before the limits and
  // so outlives them.
  limits.progress = [&progress](std::string_view line) { progress.Show(line); };
  Result<SendAnswer> answer = SendThroughShortcut(
      store->store, sending, ref, text, recipient, mode, limits);
  progress.Clear();
  // Failure comes in two layers: an error of the flow itself, such as a store that does not open,
  // and below it a SendProblem, an answer that says why the send did not go or went wrong. Both
  // give an interruption its own exit code.
  if (!answer.Ok()) {
    return Outcome::Failed(StoreOpenMessage(answer.Error(), c.env.name),
                           answer.Error().Is(platform::ErrInterrupted)
                               ? kExitInterrupted
                               : kExitFailed);
  }
  if (const SendProblem* p = std::get_if<SendProblem>(&*answer)) {
    return Outcome::Failed(SendProblemError(*p, c.env.name),
                           p->Interrupted() ? kExitInterrupted : kExitFailed);
  }
  // Points into `answer`, which must stay alive and unchanged until the last use below.
  const Delivery* d = &std::get<Delivery>(*answer);
  Outcome done = Outcome::Done();
  // The note goes on the outcome before the two kinds of run part, so a dry run mentions the
  // person's other chats as well.
  if (std::string note = OtherChatsNote(d->target.same_number_chats);
      !note.empty()) {
    done.Note(std::move(note));
  }
  // A dry run has no landed message, so it is worded from the target alone and must return before
  // `landed` is read below.
  if (mode == SendMode::kDryRun) {
    c.out << absl::StrFormat(
        "Would send %s to %s (%s). Nothing was sent: --dry-run.\n",
        CountLine(d->characters, "character", "characters"),
        PersonName(d->target.name), PersonName(d->target.number));
    return done;
  }
  // Names the chat where the message was found in the store, not the one that was asked for, with
  // the time in the store settings' zone.
  c.out << absl::StrFormat("sent to %s at %s\n",
                           DisplayName(d->landed.chat_name, d->landed.chat_id),
                           Hhmm(d->landed.at, store->zone));
  return done;
}

Outcome WhatsAppSendSetup(const Call& c) {
  const settings::Sending sending = settings::LoadSending(c.lookup);
  // One context serves both steps, asking for the list and opening the shortcut, so they share its
  // time limit.
  const Context ctx = Context::Background().WithTimeout(c.env.list_timeout);
  Result<bool> installed =
      send_whatsapp_on_this_computer::Shortcuts{sending.shortcuts_command}
          .Installed(ctx);
  if (!installed.Ok()) {
    return Outcome::Failed(
        Wrap("could not ask Shortcuts for its list: ", installed.Error()));
  }
  // A shortcut that is already there is not offered again, so the command can be repeated without
  // opening another window.
  if (*installed) {
    c.out << absl::StrFormat(
        "Sending is already set up: the %s shortcut is in Shortcuts on this "
        "Mac. "
        "Nothing was changed.\n",
        send_whatsapp_on_this_computer::kShortcutName);
    return Outcome::Done();
  }
  // Success here means only that the shortcut was opened. Adding it is left to the user's click,
  // which is why the text says what to do next and does not claim that sending is set up.
  if (Result<void> r =
          send_whatsapp_on_this_computer::Offer(ctx, sending.open_command);
      !r.Ok()) {
    return Outcome::Failed(r.Error());
  }
  c.out << absl::StrFormat(
      "Shortcuts opened the %s shortcut, in a window that asks whether to add "
      "it.\n",
      send_whatsapp_on_this_computer::kShortcutName);
  c.out << "Click Add Shortcut. Nothing is sent until you run " << c.env.name
        << " wp send.\n";
  c.out << absl::StrFormat(
      "To test it without sending: %s wp send --dry-run NAME \"Hello\"\n",
      c.env.name);
  return Outcome::Done();
}

}  // namespace zk::desktop
