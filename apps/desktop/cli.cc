#include "apps/desktop/cli.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "apps/desktop/options.h"
#include "apps/desktop/process.h"
#include "apps/desktop/settings/records.h"
#include "apps/desktop/whatsapp_look.h"
#include "common/text.h"

namespace zk::desktop {

const char* const kMainHelp =
    "Zarnik reads the WhatsApp on this computer, and sends a WhatsApp message\n"
    "only when you run zarnik wp send. Nothing else leaves this computer "
    "unless\n"
    "you set up a Zarnik server: see zarnik help settings.\n"
    "\n"
    "  First time      zarnik setup\n"
    "  Health check    zarnik wp doctor\n"
    "  Newest version  zarnik update; zarnik update --check only looks\n"
    "                  the installer says where to look; zarnik set download "
    "ADDRESS changes it\n"
    "  Remove it       zarnik remove; zarnik remove --dry-run only lists, "
    "--yes does not ask\n"
    "\n"
    "  zarnik wp waiting            who is waiting for your answer, and how "
    "long\n"
    "  zarnik wp unanswered         who has not answered you\n"
    "  zarnik wp new                chats with unread messages\n"
    "  zarnik wp find NAME          find a contact or chat\n"
    "  zarnik wp read NAME          read a chat\n"
    "  zarnik wp search WORDS       search your messages\n"
    "  zarnik wp calls              calls; add --missed for missed calls only\n"
    "  zarnik wp new-customers      chats that started this week\n"
    "  zarnik wp labels             your labels; zarnik wp labelled LABEL for "
    "the chats under one\n"
    "  zarnik wp archived           archived chats that are still active\n"
    "  zarnik wp count              messages by type\n"
    "  zarnik wp send CHAT \"TEXT\"   send to one person; --dry-run to check "
    "first, --new for a new number\n"
    "  zarnik wp send-setup         switch sending on, if setup's Add Shortcut "
    "was not clicked\n"
    "\n"
    "Options can go before or after the name or words:\n"
    "  --limit 200      show more than 50 lines\n"
    "  --within 30d     look back 30 days instead of 7 (waiting, unanswered, "
    "archived, new-customers)\n"
    "  --at-least 2h    only people waiting 2 hours or more (waiting, "
    "unanswered)\n"
    "  --chat NAME      search or count in one chat\n"
    "  --table, --csv, --json   the same result as a table, as CSV or as JSON, "
    "for a program to read\n"
    "  --text                   plain lines again, when another format is the "
    "default\n"
    "  --within 0               no time limit\n"
    "\n"
    "To make one of them the default:   zarnik set format json     (text, "
    "table, csv or json)\n"
    "\n"
    "More: zarnik version, zarnik help settings\n"
    "Short name: type zk instead of zarnik.\n";

const char* const kSettingsHelp =
    "For developers and for connecting to a Zarnik server.\n"
    "\n"
    "  zarnik wp sync [--server URL]     send the chats marked client to the "
    "server\n"
    "  zarnik demo send [--server URL] [--seed N] [--account E164] [--device "
    "ID]\n"
    "  zarnik setup [--store PATH] [--time-zone NAME]\n"
    "\n"
    "An installed app reads what setup saved. A variable set in the "
    "environment wins.\n"
    "\n"
    "  ZARNIK_WHATSAPP_STORE         path of WhatsApp's ChatStorage.sqlite on "
    "this computer\n"
    "  ZARNIK_TIME_ZONE              this computer's zone as an IANA name\n"
    "  ZARNIK_OUTPUT_FORMAT          text, table, csv or json; what zarnik set "
    "format saves\n"
    "  ZARNIK_ENV                    local, ci, dev, uat or prod\n"
    "  ZARNIK_SERVER                 API base URL (or --server)\n"
    "  ZARNIK_OUTBOX_KEY             32 random bytes in base64, seals the "
    "outbox (secret)\n"
    "  ZARNIK_OUTBOX_DIR             outbox directory (ZARNIK_STATE_DIR/outbox "
    "if unset)\n"
    "  ZARNIK_STATE_DIR              directory for what is remembered between "
    "runs, and the\n"
    "                                record of every wp send (sends.jsonl)\n"
    "  ZARNIK_WHATSAPP_ACCOUNT       the salesperson's own WhatsApp number in "
    "E.164\n"
    "  ZARNIK_WHATSAPP_CLIENT_CHATS  chats marked client, separated by commas: "
    "numbers in E.164\n"
    "                                or chat IDs. Only these are sent. Empty "
    "means none\n"
    "  ZARNIK_SHORTCUTS_COMMAND      Apple's shortcuts program, which wp send "
    "runs\n"
    "                                (/usr/bin/shortcuts when unset)\n"
    "  ZARNIK_OPEN_COMMAND           the program setup and wp send-setup open "
    "the shortcut with,\n"
    "                                and remove opens the Shortcuts app with\n"
    "                                (/usr/bin/open when unset)\n"
    "  ZARNIK_DOWNLOAD_ADDRESS       where update finds release.json and the "
    "installer; what\n"
    "                                zarnik set download saves. No default\n"
    "  ZARNIK_INSTALLER_DEFAULTS     the file the installer left the download "
    "address in\n"
    "                                "
    "(/usr/local/share/zarnik/installer-defaults.env when unset)\n"
    "  ZARNIK_INSTALL_COMMAND        the program update runs Apple's installer "
    "with\n"
    "                                (/usr/bin/sudo when unset)\n"
    "  ZARNIK_REMOVE_COMMAND         the program remove deletes the installed "
    "program with\n"
    "                                (/usr/bin/sudo when unset)\n";

namespace {

std::vector<std::string> after(const std::vector<std::string>& words,
                               std::size_t n) {
  return std::vector<std::string>(words.begin() + static_cast<long>(n),
                                  words.end());
}

std::string joinedAfter(const std::vector<std::string>& words, std::size_t n) {
  return JoinWords(after(words, n));
}

// Writes what a command prints; a write that fails (a full disk, a closed
// pipe) is an error of `command`, never a success.
int printText(std::ostream& out, std::ostream& err, std::string_view command,
              const std::string& text) {
  if (Result<void> w = writeOut(out, text); !w.ok()) {
    err << absl::StrFormat("%s: %s\n", command, w.error().Message());
    return exitFailed;
  }
  return exitOK;
}

int help(std::ostream& out, std::ostream& err, const char* text) {
  return printText(out, err, calledAs + " help", inTheNameCalled(text));
}

}  // namespace

bool isHelpFlag(const std::string& w) {
  return w == "-h" || w == "-help" || w == "--help";
}

namespace {

int versionCommand(const Call& c) {
  if (c.words.empty()) {
    return printText(c.out, c.err, calledAs + " version",
                     absl::StrCat("zarnik ", version, "\n"));
  }
  return refuse(c.err, calledAs + " version",
                absl::StrFormat("does not take words, got %s",
                                Quote(JoinWords(c.words))));
}

int helpCommand(const Call& c) {
  if (c.words.empty()) return help(c.out, c.err, kMainHelp);
  if (c.words.size() == 1 && c.words[0] == "settings") {
    return help(c.out, c.err, kSettingsHelp);
  }
  return refuse(c.err, calledAs + " help",
                absl::StrFormat("the only topic is settings, got %s",
                                Quote(JoinWords(c.words))));
}

int doctorCommand(const Call& c) {
  if (c.words.empty()) return whatsAppDoctor(c.lookup, c.out);
  return refuse(c.err, calledAs + " wp doctor",
                absl::StrFormat("does not take words or options, got %s",
                                Quote(JoinWords(c.words))));
}

int lookCommand(const Call& c) {
  return whatsAppLook(std::string(c.command.substr(3)), c.words, c.lookup,
                      c.out, c.err);
}

template <void (*define)(OptionSet&)>
void plain(OptionSet& set, std::string_view) {
  define(set);
}

void listing(OptionSet& set, std::string_view command) {
  lookOptions(set, command.substr(3), nullptr);
}

constexpr std::string_view kTopics[] = {"settings"};

// The listing commands, "wp " and the name of each, in their table's order.
#define ZK_LOOK(name) \
  { "wp " name, listing, lookCommand }

constexpr Command kCommands[] = {
    {"help", nullptr, helpCommand, kTopics},
    {"version", nullptr, versionCommand},
    {"setup", plain<setupOptions>,
     [](const Call& c) { return setup(c.words, c.lookup, c.out, c.err); }},
    {"update", plain<updateOptions>,
     [](const Call& c) {
       return updateProgram(c.words, c.lookup, c.out, c.err);
     }},
    {"remove", plain<removeOptions>,
     [](const Call& c) {
       return removeProgram(c.words, c.lookup, c.out, c.err);
     }},
    {"set format", nullptr,
     [](const Call& c) { return setFormat(c.words, c.out, c.err); },
     settings::OutputFormats},
    {"set download", nullptr,
     [](const Call& c) { return setDownload(c.words, c.out, c.err); }},
    {"demo send", plain<demoSendOptions>,
     [](const Call& c) { return demoSend(c.words, c.lookup, c.out, c.err); }},
    {"wp doctor", nullptr, doctorCommand},
    {"wp sync", plain<syncOptions>,
     [](const Call& c) {
       return whatsAppSync(c.words, c.lookup, c.out, c.err);
     }},
    {"wp send", plain<sendOptions>,
     [](const Call& c) {
       return whatsAppSend(c.words, c.lookup, c.out, c.err);
     }},
    {"wp send-setup", nullptr,
     [](const Call& c) {
       return whatsAppSendSetup(c.words, c.lookup, c.out, c.err);
     }},
    ZK_LOOK("waiting"),
    ZK_LOOK("unanswered"),
    ZK_LOOK("new"),
    ZK_LOOK("find"),
    ZK_LOOK("read"),
    ZK_LOOK("search"),
    ZK_LOOK("calls"),
    ZK_LOOK("new-customers"),
    ZK_LOOK("labels"),
    ZK_LOOK("labelled"),
    ZK_LOOK("archived"),
    ZK_LOOK("count"),
};
#undef ZK_LOOK

// The command whose words begin `words`: the longest such entry.
const Command* findCommand(const std::vector<std::string>& words,
                           std::size_t& used) {
  const Command* best = nullptr;
  for (const Command& c : kCommands) {
    const std::size_t space = c.words.find(' ');
    const std::size_t n = space == std::string_view::npos ? 1 : 2;
    if (words.size() < n) continue;
    const bool match = n == 1 ? words[0] == c.words
                              : words[0] == c.words.substr(0, space) &&
                                    words[1] == c.words.substr(space + 1);
    if (match && (!best || n > used)) {
      best = &c;
      used = n;
    }
  }
  return best;
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

int run(const std::vector<std::string>& words, const settings::Lookup& lookup,
        std::ostream& out, std::ostream& err) {
  const std::size_t n = words.size();
  const std::string first = n > 0 ? words[0] : "";
  const std::string second = n > 1 ? words[1] : "";
  if (n == 0 || isHelpFlag(first) || (n == 1 && first == "wp") ||
      (n == 2 && first == "wp" && isHelpFlag(second))) {
    return help(out, err, kMainHelp);
  }
  std::size_t used = 0;
  if (const Command* c = findCommand(words, used)) {
    const std::vector<std::string> rest = after(words, used);
    return c->handler(Call{c->words, rest, lookup, out, err});
  }
  if (first == "set") {
    return refuse(err, calledAs + " set",
                  absl::StrFormat("can set format or download, got %s",
                                  Quote(joinedAfter(words, 1))));
  }
  if (first == "wp") {
    return refuse(err, calledAs + " wp",
                  absl::StrFormat("%s is not a command", Quote(second)));
  }
  return refuse(err, calledAs,
                absl::StrFormat("%s is not a command", Quote(first)));
}

}  // namespace zk::desktop
