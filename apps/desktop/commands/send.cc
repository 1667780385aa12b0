/*
 * Sends a WhatsApp message by running a macOS shortcut, then polls WhatsApp's store on this
 * computer until the text shows up there. The send command checks its words and settings and hands
 * over to sendThroughShortcut, which finds the chat, records the attempt, runs the shortcut and
 * records how it ended. The "started" record has to be written before the shortcut runs, so that
 * no send goes unrecorded. Setup uses the same path for its test message, after offering the
 * shortcut and waiting for it to be added. The waits are variables at the top, shared by these
 * steps.
 */
#include <thread>

#include "absl/strings/str_format.h"
#include "apps/desktop/cli.h"
#include "apps/desktop/commands/sending.h"
#include "apps/desktop/commands/store.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"
#include "apps/desktop/options.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/process.h"
#include "apps/desktop/spans.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

// Bounds the polling in confirmSent, is part of the overall deadline in sendThroughShortcut, and
// is the number of seconds named in the error when nothing is found.
std::chrono::milliseconds confirmWait = std::chrono::seconds(15);
// How long offerSending waits for the person to click Add Shortcut; addCheck is the pause between
// two looks at the list.
std::chrono::milliseconds addWait = std::chrono::seconds(120);
std::chrono::milliseconds addCheck = std::chrono::seconds(1);
std::chrono::milliseconds shortcutTimeout = std::chrono::seconds(120);

namespace {

// lo must be at least 1, because s[0] is read once the length test has passed. A leading 0 is
// refused, so with the bounds 8 and 15 "999812345678" passes and "01234567" does not.
bool digits(std::string_view s, std::size_t lo, std::size_t hi) {
  if (s.size() < lo || s.size() > hi || s[0] < '1' || s[0] > '9') return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string hhmm(absl::Time t, absl::TimeZone zone) {
  const absl::CivilSecond c = zone.At(t).cs;
  return absl::StrFormat("%02d:%02d", c.hour(), c.minute());
}

// The outcome error with the error of the record that followed it.
Error joined(const Error& outcome, const Result<void>& recorded) {
  // Keeps both errors when the record fails too, so trouble with the record does not hide what
  // happened to the message.
  return recorded.ok() ? outcome : Join(outcome, recorded.error());
}

}  // namespace

// Accepts a plus and 8 to 15 digits with nothing between them: "+999812345678" passes, while "+999
// 812345678" fails on the space.
bool wholeNumber(std::string_view s) {
  return !s.empty() && s[0] == '+' && digits(s.substr(1), 8, 15);
}

bool numberChat(std::string_view s) {
  const std::string suffix =
      "@" + std::string(read_whatsapp_on_this_computer::personSuffix);
  // The length test comes first so the subtraction cannot wrap below zero; it also refuses a bare
  // suffix with no number in front.
  if (s.size() <= suffix.size() ||
      s.substr(s.size() - suffix.size()) != suffix) {
    return false;
  }
  return digits(s.substr(0, s.size() - suffix.size()), 8, 15);
}

// Drops just spaces, hyphens and round brackets: "+999 (81) 234-5678" becomes "+999812345678".
// Other characters stay, so wholeNumber can still refuse them.
std::string typedNumber(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '-' && c != '(' && c != ')') out += c;
  }
  return out;
}

// A whole number is turned straight into a chat id, and anything else goes through resolveChat.
// is_new matters on the first route alone, where it lets a number without a chat through.
Result<sendTarget> findSendTarget(const Context& ctx,
                                  read_whatsapp_on_this_computer::Look& look,
                                  const std::string& ref, bool is_new) {
  if (wholeNumber(ref)) {
    // The id is the number without its plus, then "@" and the person suffix, the same shape
    // numberChat tests for.
    const std::string id =
        ref.substr(1) + "@" +
        std::string(read_whatsapp_on_this_computer::personSuffix);
    Result<std::vector<read_whatsapp_on_this_computer::ChatLine>> found =
        look.Find(ctx, id);
    if (!found.ok()) return found.error();
    // An existing chat is used even when is_new is set, so --new does no harm for a number already
    // written to.
    if (found->size() == 1) {
      return sendTarget{id, displayName((*found)[0].name, id), ref};
    }
    // There is no chat to take a name from, so the number stands in as the name in later messages.
    if (is_new) return sendTarget{id, ref, ref};
    return Error::New(absl::StrFormat(
        "WhatsApp on this computer has no chat with %s. To write to a number "
        "for "
        "the first time, add --new: %s wp send %s \"TEXT\" --new",
        ref, calledAs, ref));
  }
  Result<std::string> id = resolveChat(ctx, look, ref);
  if (!id.ok()) return id.error();
  Result<std::vector<read_whatsapp_on_this_computer::ChatLine>> found =
      look.Find(ctx, *id);
  if (!found.ok()) return found.error();
  // Falls back to the id when the lookup does not give exactly one chat, so the errors below still
  // have something to call it.
  const std::string name =
      found->size() == 1 ? displayName((*found)[0].name, *id) : *id;
  if (read_whatsapp_on_this_computer::isGroup(*id)) {
    return Error::New(absl::StrFormat(
        "%s is a group; send works for one person's chat in this version",
        name));
  }
  // The shortcut is given a phone number, not a chat id, so a chat qualifies only if its id holds
  // one.
  if (numberChat(*id)) {
    return sendTarget{
        *id, name,
        "+" + std::string(read_whatsapp_on_this_computer::numberPart(*id))};
  }
  return Error::New(
      absl::StrFormat("WhatsApp keeps no phone number for %s, so send cannot "
                      "write to it; use the "
                      "person's number",
                      name));
}

// Returns as soon as any matching message is in the store. An empty list means the wait ran out,
// which the caller must treat differently from an error in reading the store.
Result<std::vector<read_whatsapp_on_this_computer::MessageLine>> confirmSent(
    const Context& ctx, read_whatsapp_on_this_computer::Look& look,
    const std::string& text, absl::Time earliest) {
  // A steady clock keeps the wait the same length if the system time is changed meanwhile.
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    Result<std::vector<read_whatsapp_on_this_computer::MessageLine>> lines =
        look.SentSince(ctx, text, earliest);
    // The store is read before the time is checked, so there is at least one read, and one more
    // after the last nap.
    if (!lines.ok() || !lines->empty()) return lines;
    if (platform::Interrupted()) return platform::ErrInterrupted;
    const auto left = confirmWait - (std::chrono::steady_clock::now() - began);
    if (left <= std::chrono::steady_clock::duration::zero()) {
      return std::vector<read_whatsapp_on_this_computer::MessageLine>();
    }
    // Cut to the time left, so the last nap ends at the limit and not a whole interval past it.
    auto nap =
        std::min<std::chrono::steady_clock::duration>(left, confirmEvery);
    // If the context would end during the nap, sleep out what it has left and report the deadline,
    // so this case is not mistaken for an empty result.
    if (auto ctx_left = ctx.Left(); ctx_left && *ctx_left < nap) {
      std::this_thread::sleep_for(*ctx_left);
      return ErrDeadline;
    }
    std::this_thread::sleep_for(nap);
  }
}

// Succeeds when exactly one matching message landed where it was expected, or when a dry run was
// recorded. After a dry run the landed field of the delivery is not filled in.
Result<delivery> sendThroughShortcut(const std::string& store,
                                     const settings::Sending& sending,
                                     const std::string& ref,
                                     const std::string& text, bool is_new,
                                     bool dry_run) {
  Result<std::unique_ptr<read_whatsapp_on_this_computer::Look>> opened =
      read_whatsapp_on_this_computer::OpenLook(store);
  if (!opened.ok()) return opened.error();
  read_whatsapp_on_this_computer::Look& look = **opened;
  // With the default confirmWait this is 15 + 150 = 165 seconds for the lookup, the shortcut and
  // the confirmation together. The shortcut may take 120 and the confirmation 15, which leaves 30
  // for the rest.
  const Context overall = Context::Background().WithTimeout(
      confirmWait + std::chrono::seconds(150));
  Result<sendTarget> target = findSendTarget(overall, look, ref, is_new);
  if (!target.ok()) return target.error();
  send_whatsapp_on_this_computer::Attempt attempt =
      send_whatsapp_on_this_computer::NewAttempt(clock(), target->number,
                                                 target->chatID, text);
  delivery d{*target, attempt.text_length, {}};
  // Every call writes the same attempt again with a new outcome. landed defaults to empty, so
  // outcomes with no known chat carry none.
  const auto record = [&](const char* outcome, std::string landed = "") {
    attempt.outcome = outcome;
    attempt.landed_in = std::move(landed);
    return send_whatsapp_on_this_computer::Record(sending.state_dir, attempt);
  };
  // Placed after the chat was found and the attempt built, so a dry run meets the same lookup
  // errors as a real send.
  if (dry_run) {
    if (Result<void> r = record("dry run"); !r.ok()) return r.error();
    return d;
  }
  // The last point at which stopping is certain to send nothing, so a failed write ends the send
  // here.
  if (Result<void> r = record("started"); !r.ok()) {
    return Wrap(
        "nothing was sent, because the record of sends could not be written: ",
        r.error());
  }
  send_whatsapp_on_this_computer::Shortcuts shortcuts{
      sending.shortcuts_command};
  Result<void> sent = shortcuts.Send(overall.WithTimeout(shortcutTimeout),
                                     target->number, text);
  // An interrupted or failed shortcut may already have passed the message on, so those errors ask
  // for a look at the chat. A missing shortcut is the one case that can say nothing was sent.
  if (!sent.ok()) {
    if (sent.error().Is(platform::ErrInterrupted)) {
      Error e = Error::WithCause(
          absl::StrFormat("interrupted: the shortcut was stopped. Look at the "
                          "chat with %s before sending again",
                          target->name),
          sent.error());
      return joined(e, record("interrupted"));
    }
    if (sent.error().Is(send_whatsapp_on_this_computer::ErrNoShortcut)) {
      Error e = Error::WithCause(
          absl::StrFormat(
              "the %s shortcut is not in Shortcuts on this Mac, so nothing "
              "was sent. Set it up with: %s wp send-setup",
              send_whatsapp_on_this_computer::kShortcutName, calledAs),
          sent.error());
      return joined(e, record("no shortcut"));
    }
    Error e = Error::WithCause(
        absl::StrFormat(
            "the shortcut did not finish (%s). Look at the chat with %s "
            "before sending again",
            sent.error().Message(), target->name),
        sent.error());
    return joined(e, record("shortcut failed"));
  }
  // The search starts sentEarlierBy before the attempt, so a message stamped slightly earlier than
  // attempt.at still counts. The cast drops any fraction of a second from that margin.
  Result<std::vector<read_whatsapp_on_this_computer::MessageLine>> found =
      confirmSent(
          overall, look, text,
          attempt.at -
              absl::FromChrono(std::chrono::duration_cast<std::chrono::seconds>(
                  sentEarlierBy)));
  if (!found.ok() && found.error().Is(platform::ErrInterrupted)) {
    Error e = Error::WithCause(
        absl::StrFormat("interrupted while looking for the message; it may "
                        "have been sent. Look at the chat with %s before "
                        "sending again",
                        target->name),
        found.error());
    return joined(e, record("interrupted"));
  }
  // Covers failed reads and the deadline from confirmSent. The shortcut had finished by then, so
  // the attempt still gets a closing outcome.
  if (!found.ok()) return joined(found.error(), record("not in the store"));
  std::vector<std::string> ids;
  for (const read_whatsapp_on_this_computer::MessageLine& m : *found)
    ids.push_back(m.chat_id);
  const std::string landed = JoinWords(ids, ",");
  // The shortcut reported success, but that alone is not taken as proof of sending; without a line
  // in the store this is an error.
  if (found->empty()) {
    Error e = Error::New(absl::StrFormat(
        "WhatsApp took the message, but it is not in WhatsApp's store after %d "
        "seconds. Look at the chat with %s before sending again",
        std::chrono::duration_cast<std::chrono::seconds>(confirmWait).count(),
        target->name));
    return joined(e, record("not in the store"));
  }
  if (found->size() == 1) {
    const read_whatsapp_on_this_computer::MessageLine& m = (*found)[0];
    // With is_new a single hit is accepted whatever its chat id, because for a number without a
    // chat target->chatID was only put together from the digits.
    if (m.chat_id == target->chatID || is_new) {
      // The message is already out, so the error says so first; a bare write error would invite
      // sending it twice.
      if (Result<void> r = record("sent", landed); !r.ok()) {
        return Wrap(
            "the message was sent, but the record of sends could not be "
            "written: ",
            r.error());
      }
      d.landed = m;
      return d;
    }
    Error e = Error::New(absl::StrFormat(
        "the message landed in %s, not in %s. Look at both chats",
        displayName(m.chat_name, m.chat_id), target->name));
    return joined(e, record("landed in another chat", landed));
  }
  // SentSince is asked by text and time, not by chat, so the same text sent to two people within
  // the window gives two hits. None of them can be singled out as this send.
  std::vector<std::string> names;
  for (const read_whatsapp_on_this_computer::MessageLine& m : *found) {
    names.push_back(displayName(m.chat_name, m.chat_id));
  }
  Error e =
      Error::New(absl::StrFormat("the message is in WhatsApp's store %d times "
                                 "(%s). Look at the chat before "
                                 "sending again",
                                 found->size(), JoinWords(names, ", ")));
  return joined(e, record("landed more than once", landed));
}

void sendOptions(OptionSet& set) {
  set.OnOff("new",
            "write to a whole number that has no chat on this computer yet",
            false);
  set.OnOff("dry-run",
            "check everything and record the attempt, but send nothing", false);
}

// Checks the words first, then the settings, and only then touches WhatsApp, so a mistyped command
// leaves no record of an attempt.
int whatsAppSend(const std::vector<std::string>& args,
                 const settings::Lookup& lookup, std::ostream& out,
                 std::ostream& err) {
  OptionSet set(calledAs + " wp send");
  sendOptions(set);
  // Options may come after the words too, as in the hint from findSendTarget that ends in --new.
  auto parsed = parseAnywhere(set, args);
  if (auto* e = std::get_if<ParseError>(&parsed)) {
    return refuseOptions(set, *e, out, err);
  }
  const auto& words = std::get<std::vector<std::string>>(parsed);
  if (words.empty()) {
    return refuse(
        err, set.Name(),
        absl::StrFormat("needs the chat and the text, such as: %s wp send "
                        "dana \"See you at ten\"",
                        calledAs));
  }
  if (words.size() == 1) {
    return refuse(
        err, set.Name(),
        "needs the text to send after the chat, in quotes, such as \"See "
        "you at ten\"");
  }
  // Mostly meets unquoted text: dana See you arrives as three words.
  if (words.size() > 2) {
    return refuse(
        err, set.Name(),
        absl::StrFormat("takes two words, the chat and the text, got %d; "
                        "put a name or a text with spaces in quotes",
                        words.size()));
  }
  // Both words are trimmed before they are tested, so a text of nothing but spaces is refused as
  // empty.
  const std::string ref(TrimSpace(words[0]));
  const std::string text(TrimSpace(words[1]));
  if (text.empty()) return refuse(err, set.Name(), "the text to send is empty");
  const bool is_new = set.GetOnOff("new");
  if (is_new && !wholeNumber(ref)) {
    return refuse(
        err, set.Name(),
        absl::StrFormat("--new needs a whole number with + and the country "
                        "code, such as +999812345678, got %s",
                        Quote(ref)));
  }
  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(lookup);
  if (!store.ok()) return storeConfigurationProblem(err, store.error());
  const settings::Sending sending = settings::LoadSending(lookup);
  // Caught here, before a send is tried, because sendThroughShortcut has to write its first record
  // there.
  if (sending.state_dir.empty()) {
    err << absl::StrFormat(
        "%s: no state folder to keep the record of sends in, and nothing is "
        "sent "
        "without one. Run: %s setup, or set %s\n",
        set.Name(), calledAs, "ZARNIK_STATE_DIR");
    return exitUsage;
  }
  const bool dry_run = set.GetOnOff("dry-run");
  // Ctrl-C stops the shortcut's process group (it runs in a group of its
  // own, out of the terminal's reach), and the attempt is recorded.
  platform::InterruptScope interrupts;
  Result<delivery> d =
      sendThroughShortcut(store->store, sending, ref, text, is_new, dry_run);
  if (!d.ok()) {
    err << absl::StrFormat("%s: %s\n", set.Name(), d.error().Message());
    // An interrupt gets its own exit code, so a calling script can tell it from a failed send.
    return d.error().Is(platform::ErrInterrupted) ? exitInterrupted
                                                  : exitFailed;
  }
  // Must return before the lines below, which read d->landed.
  if (dry_run) {
    out << absl::StrFormat(
        "Would send %s to %s (%s). Nothing was sent: --dry-run.\n",
        countLine(d->characters, "character", "characters"), d->target.name,
        d->target.number);
    return exitOK;
  }
  // Name and time come from the message found in the store, not from what was typed, with the time
  // in the store settings' zone.
  out << absl::StrFormat("sent to %s at %s\n",
                         displayName(d->landed.chat_name, d->landed.chat_id),
                         hhmm(d->landed.at, store->zone));
  return exitOK;
}

int whatsAppSendSetup(const std::vector<std::string>& args,
                      const settings::Lookup& lookup, std::ostream& out,
                      std::ostream& err) {
  const std::string name = calledAs + " wp send-setup";
  if (!args.empty()) {
    return refuse(err, name,
                  absl::StrFormat("does not take words or options, got %s",
                                  Quote(JoinWords(args))));
  }
  const settings::Sending sending = settings::LoadSending(lookup);
  // The listing and the offer below share this one time limit.
  const Context ctx = Context::Background().WithTimeout(listTimeout);
  Result<bool> installed =
      send_whatsapp_on_this_computer::Shortcuts{sending.shortcuts_command}
          .Installed(ctx);
  if (!installed.ok()) {
    err << absl::StrFormat("%s: could not ask Shortcuts for its list: %s\n",
                           name, installed.error().Message());
    return exitFailed;
  }
  if (*installed) {
    out << absl::StrFormat(
        "Sending is already set up: the %s shortcut is in Shortcuts on this "
        "Mac. "
        "Nothing was changed.\n",
        send_whatsapp_on_this_computer::kShortcutName);
    return exitOK;
  }
  // Success means the window was opened, not that the shortcut was added. The command does not
  // wait for the click, unlike offerSending.
  if (Result<void> r =
          send_whatsapp_on_this_computer::Offer(ctx, sending.open_command);
      !r.ok()) {
    err << absl::StrFormat("%s: %s\n", name, r.error().Message());
    return exitFailed;
  }
  out << absl::StrFormat(
      "Shortcuts opened the %s shortcut, in a window that asks whether to add "
      "it.\n",
      send_whatsapp_on_this_computer::kShortcutName);
  out << "Click Add Shortcut. Nothing is sent until you run " << calledAs
      << " wp send.\n";
  out << absl::StrFormat(
      "To test it without sending: %s wp send --dry-run NAME \"Hello\"\n",
      calledAs);
  return exitOK;
}

// Trouble with Shortcuts changes the text alone; both flags are the same in all three cases, as
// reading WhatsApp works without the shortcut.
read_whatsapp_on_this_computer::Finding sendingFinding(
    const settings::Lookup& lookup) {
  const settings::Sending sending = settings::LoadSending(lookup);
  const Context ctx = Context::Background().WithTimeout(listTimeout);
  Result<bool> installed =
      send_whatsapp_on_this_computer::Shortcuts{sending.shortcuts_command}
          .Installed(ctx);
  std::string found;
  if (!installed.ok()) {
    found =
        "not set up, Shortcuts did not answer; reading WhatsApp does not need "
        "it";
  } else if (*installed) {
    found = "set up, the Zarnik Send shortcut is in Shortcuts";
  } else {
    found = "not switched on yet; reading WhatsApp does not need it, and " +
            calledAs + " setup offers it";
  }
  return read_whatsapp_on_this_computer::Finding{
      true, false, "sending WhatsApp messages", found};
}

namespace {

void notSwitchedOn(std::ostream& out, const std::string& reason) {
  out << absl::StrFormat(
      "  %s. Reading works; sending is not switched on yet: %s setup or %s wp "
      "send-setup offers it again.\n",
      reason, calledAs, calledAs);
}

}  // namespace

// Returns true only when a listing showed the shortcut. Every other way out prints how to get the
// offer again and returns false.
bool offerSending(const settings::Lookup& lookup, std::ostream& out) {
  const settings::Sending sending = settings::LoadSending(lookup);
  send_whatsapp_on_this_computer::Shortcuts shortcuts{
      sending.shortcuts_command};
  Result<bool> installed =
      shortcuts.Installed(Context::Background().WithTimeout(listTimeout));
  const std::string ok_line =
      absl::StrFormat("  ok, the %s shortcut is in Shortcuts\n",
                      send_whatsapp_on_this_computer::kShortcutName);
  if (!installed.ok()) {
    notSwitchedOn(out, "Shortcuts did not answer");
    return false;
  }
  if (*installed) {
    out << ok_line;
    return true;
  }
  // Longer than the click wait by listTimeout, so a listing begun near the end of addWait still
  // has time to answer.
  const Context wait = Context::Background().WithTimeout(addWait + listTimeout);
  if (!send_whatsapp_on_this_computer::Offer(wait, sending.open_command).ok()) {
    notSwitchedOn(out, "Shortcuts did not open the shortcut");
    return false;
  }
  out << absl::StrFormat(
      "  Shortcuts opened a window that asks whether to add the %s shortcut.\n",
      send_whatsapp_on_this_computer::kShortcutName);
  out << absl::StrFormat(
      "  Click Add Shortcut in it. Waiting up to %d minutes for the click.\n",
      minutesToAdd);
  out.flush();
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    // A listing that fails is treated like "not there yet", so one bad answer does not end the
    // wait.
    Result<bool> now = shortcuts.Installed(wait);
    if (now.ok() && *now) {
      out << ok_line;
      return true;
    }
    // Checked after the listing, so a click made during the last nap is still noticed.
    const auto left = addWait - (std::chrono::steady_clock::now() - began);
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    auto nap = std::min<std::chrono::steady_clock::duration>(addCheck, left);
    // Stops early when the context would run out during the nap, since a listing after that would
    // have no time left.
    if (auto wl = wait.Left(); wl && *wl < nap) break;
    std::this_thread::sleep_for(nap);
  }
  notSwitchedOn(out,
                absl::StrFormat("The shortcut was not added within %d minutes",
                                minutesToAdd));
  return false;
}

// Returns false only when a test message was tried and failed. Skipping it, for whatever reason,
// returns true just as success does.
bool offerTestMessage(const settings::Lookup& lookup, bool installed,
                      std::ostream& out) {
  const auto line = [&](const std::string& s) { out << "  " << s << "\n"; };
  if (!installed) {
    line(absl::StrFormat(
        "skipped: the %s shortcut is not in Shortcuts yet. Run %s "
        "setup again once it is added.",
        send_whatsapp_on_this_computer::kShortcutName, calledAs));
    return true;
  }
  if (!atATerminal()) {
    line(absl::StrFormat(
        "skipped: nobody is at a terminal to answer its question. "
        "Run %s setup in Terminal to do it.",
        calledAs));
    return true;
  }
  line(absl::StrFormat(
      "The first time %s sends, macOS asks whether it may send messages with "
      "WhatsApp.",
      send_whatsapp_on_this_computer::kShortcutName));
  line("Click Always Allow in that question, and macOS does not ask again.");
  line(
      "One test message to your own WhatsApp number brings the question up "
      "now, "
      "not in the middle of your first real message.");
  const std::string own(TrimSpace(lookup("ZARNIK_WHATSAPP_ACCOUNT").value));
  // A setting that is not a whole number is ignored, and the question then asks for the number to
  // be typed.
  const std::string suggested = wholeNumber(own) ? own : "";
  std::string number;
  // Each unusable answer costs one try; ownNumberTries of them end the question as skipped.
  for (int tries = 1;; ++tries) {
    if (!suggested.empty()) {
      out << absl::StrFormat(
          "  Send it to your own number, %s? Type yes and press Return (or "
          "press "
          "Return to skip): ",
          suggested);
    } else {
      out << "  Your own WhatsApp number, with + and the country code (or "
             "press "
             "Return to skip): ";
    }
    out.flush();
    std::string answer;
    // At end of input the answer stays empty, which the test below takes as a skip, so a closed
    // terminal cannot keep the loop going.
    std::getline(*terminal, answer);
    const std::string plain = typedNumber(TrimSpace(answer));
    const std::string lower = LowerText(plain);
    if (lower.empty() || lower == "n" || lower == "no") {
      line(absl::StrFormat("skipped. To do it later, run %s setup again.",
                           calledAs));
      return true;
    }
    // Counts as consent only if a number was suggested; otherwise "yes" falls through and is
    // refused as a number. Typing another number at the suggestion is accepted by the next test.
    if (!suggested.empty() && (lower == "y" || lower == "yes")) {
      number = suggested;
      break;
    }
    if (wholeNumber(plain)) {
      number = plain;
      break;
    }
    if (tries == ownNumberTries) {
      line(
          absl::StrFormat("skipped: %s is not a whole number with + and the "
                          "country code, such as "
                          "+999812345678. To do it later, run %s setup again.",
                          Quote(plain), calledAs));
      return true;
    }
    line(absl::StrFormat(
        "%s is not a whole number with + and the country code, such as "
        "+999812345678.",
        Quote(plain)));
  }
  line(absl::StrFormat(
      "Sending the test message to %s. If macOS asks, click Always "
      "Allow.",
      number));
  out.flush();
  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(lookup);
  const settings::Sending sending = settings::LoadSending(lookup);
  // The empty error is a starting value that both branches below replace when the store settings
  // loaded. If they did not, d carries their error to the shared failure report.
  Result<delivery> d =
      store.ok() ? Result<delivery>(Error::New("")) : store.error();
  if (store.ok()) {
    if (sending.state_dir.empty()) {
      d = Error::New("no state folder to keep the record of sends in");
    } else {
      // is_new is true because one's own number may have no chat yet, and dry_run is false because
      // only a real send brings up the macOS question.
      d = sendThroughShortcut(
          store->store, sending, number,
          "This is a test message from Zarnik setup. Sending works.", true,
          false);
    }
  }
  if (!d.ok()) {
    std::string msg = d.error().Message();
    // Puts an error of several lines on one: "a\nb." becomes "a; b.", and the next step drops the
    // full stop because the printed sentence adds its own. The replacement holds no newline, so
    // the search moves on.
    for (std::size_t at = 0; (at = msg.find('\n', at)) != std::string::npos;) {
      msg.replace(at, 1, "; ");
    }
    if (!msg.empty() && msg.back() == '.') msg.pop_back();
    line(
        absl::StrFormat("not done: the test message did not arrive: %s.", msg));
    line(absl::StrFormat(
        "What to check: macOS may still be showing its question. "
        "Click Always Allow in it, then run %s setup again.",
        calledAs));
    return false;
  }
  // landed is filled in here, since this was a real send that succeeded.
  line(absl::StrFormat("ok, the test message arrived at %s. Sending is ready.",
                       hhmm(d->landed.at, store->zone)));
  return true;
}

}  // namespace zk::desktop
