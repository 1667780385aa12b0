// wp send and wp send-setup: one text to one person's chat through the send
// shortcut, confirmed in WhatsApp's own store; and the shortcut offered.
#include "absl/strings/str_format.h"
#include "apps/desktop/commands/chat_names.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/commands/sending.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/output/progress.h"
#include "apps/desktop/program.h"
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

void sendOptions(OptionSet& set) {
  set.Add(kNewNumber);
  set.Add(kDryRun);
}

int whatsAppSend(const Call& c) {
  OptionSet set(c.env.name + " wp send");
  sendOptions(set);
  auto parsed = parseAnywhere(set, c.words);
  if (auto* e = std::get_if<ParseError>(&parsed)) {
    return refuseOptions(set, *e, c.err);
  }
  const auto& words = std::get<std::vector<std::string>>(parsed);
  if (words.empty()) {
    return refuse(
        c.err, set.Name(),
        absl::StrFormat("needs the chat and the text, such as: %s wp send "
                        "dana \"See you at ten\"",
                        c.env.name));
  }
  if (words.size() == 1) {
    return refuse(
        c.err, set.Name(),
        "needs the text to send after the chat, in quotes, such as \"See "
        "you at ten\"");
  }
  if (words.size() > 2) {
    return refuse(
        c.err, set.Name(),
        absl::StrFormat("takes two words, the chat and the text, got %d; "
                        "put a name or a text with spaces in quotes",
                        words.size()));
  }
  const std::string ref(TrimSpace(words[0]));
  const std::string text(TrimSpace(words[1]));
  if (text.empty())
    return refuse(c.err, set.Name(), "the text to send is empty");
  const Recipient recipient =
      set.Get(kNewNumber) ? Recipient::kNewNumberToo : Recipient::kKnownChat;
  const std::optional<std::vector<std::string>> forms =
      typedNumberForms(ref, settings::AccountNumber(c.lookup));
  if (recipient == Recipient::kNewNumberToo &&
      !(forms && wholeNumber("+" + forms->front()))) {
    return refuse(
        c.err, set.Name(),
        absl::StrFormat("--new needs a whole number with + and the country "
                        "code, such as +999812345678, got %s",
                        Quote(ref)));
  }
  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(c.lookup);
  if (!store.ok())
    return storeConfigurationProblem(c.err, c.env.name, store.error());
  const settings::Sending sending = settings::LoadSending(c.lookup);
  if (sending.state_dir.empty()) {
    c.err << absl::StrFormat(
        "%s: no state folder to keep the record of sends in, and nothing is "
        "sent "
        "without one. Run: %s setup, or set %s\n",
        set.Name(), c.env.name, settings::kStateDir.name);
    return exitUsage;
  }
  const SendMode mode = set.Get(kDryRun) ? SendMode::kDryRun : SendMode::kSend;
  // Ctrl-C stops the shortcut's process group (it runs in a group of its
  // own, out of the terminal's reach), and the attempt is recorded.
  platform::InterruptScope interrupts;
  ProgressLine progress(c.err, c.env.stderrIsTerminal());
  Result<delivery> d = sendThroughShortcut(store->store, sending, ref, text,
                                           recipient, mode, c.env, &progress);
  progress.Clear();
  if (!d.ok()) {
    c.err << absl::StrFormat("%s: %s\n", set.Name(),
                             storeOpenMessage(d.error(), c.env.name));
    return d.error().Is(platform::ErrInterrupted) ? exitInterrupted
                                                  : exitFailed;
  }
  if (!d->target.note.empty()) {
    c.err << absl::StrFormat("%s: %s\n", set.Name(), d->target.note);
  }
  if (mode == SendMode::kDryRun) {
    c.out << absl::StrFormat(
        "Would send %s to %s (%s). Nothing was sent: --dry-run.\n",
        countLine(d->characters, "character", "characters"),
        personName(d->target.name), personName(d->target.number));
    return exitOK;
  }
  c.out << absl::StrFormat("sent to %s at %s\n",
                           displayName(d->landed.chat_name, d->landed.chat_id),
                           hhmm(d->landed.at, store->zone));
  return exitOK;
}

int whatsAppSendSetup(const Call& c) {
  const std::string name = c.env.name + " wp send-setup";
  if (!c.words.empty()) {
    return refuse(c.err, name,
                  absl::StrFormat("does not take words or options, got %s",
                                  Quote(JoinWords(c.words))));
  }
  const settings::Sending sending = settings::LoadSending(c.lookup);
  const Context ctx = Context::Background().WithTimeout(c.env.listTimeout);
  Result<bool> installed =
      send_whatsapp_on_this_computer::Shortcuts{sending.shortcuts_command}
          .Installed(ctx);
  if (!installed.ok()) {
    c.err << absl::StrFormat("%s: could not ask Shortcuts for its list: %s\n",
                             name, installed.error().Message());
    return exitFailed;
  }
  if (*installed) {
    c.out << absl::StrFormat(
        "Sending is already set up: the %s shortcut is in Shortcuts on this "
        "Mac. "
        "Nothing was changed.\n",
        send_whatsapp_on_this_computer::kShortcutName);
    return exitOK;
  }
  if (Result<void> r =
          send_whatsapp_on_this_computer::Offer(ctx, sending.open_command);
      !r.ok()) {
    c.err << absl::StrFormat("%s: %s\n", name, r.error().Message());
    return exitFailed;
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
  return exitOK;
}

}  // namespace zk::desktop
