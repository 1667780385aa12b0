#include "apps/desktop/cli.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "apps/desktop/options.h"
#include "apps/desktop/process.h"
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
int print(std::ostream& out, std::ostream& err, std::string_view command,
          const std::string& text) {
  if (Result<void> w = writeOut(out, text); !w.ok()) {
    err << absl::StrFormat("%s: %s\n", command, w.error().Message());
    return exitFailed;
  }
  return exitOK;
}

int help(std::ostream& out, std::ostream& err, const char* text) {
  return print(out, err, calledAs + " help", inTheNameCalled(text));
}

}  // namespace

bool isHelpFlag(const std::string& w) {
  return w == "-h" || w == "-help" || w == "--help";
}

int run(const std::vector<std::string>& words, const settings::Lookup& lookup,
        std::ostream& out, std::ostream& err) {
  const std::size_t n = words.size();
  const std::string first = n > 0 ? words[0] : "";
  const std::string second = n > 1 ? words[1] : "";
  if (n > 0 && first == "version") {
    if (n == 1) {
      return print(out, err, calledAs + " version",
                   absl::StrCat("zarnik ", version, "\n"));
    }
    return refuse(err, calledAs + " version",
                  absl::StrFormat("does not take words, got %s",
                                  Quote(joinedAfter(words, 1))));
  }
  if (n == 2 && first == "help" && second == "settings") {
    return help(out, err, kSettingsHelp);
  }
  if (n >= 2 && first == "help") {
    return refuse(err, calledAs + " help",
                  absl::StrFormat("the only topic is settings, got %s",
                                  Quote(joinedAfter(words, 1))));
  }
  if (n == 0 || (n == 1 && first == "help") || isHelpFlag(first) ||
      (n == 1 && first == "wp") ||
      (n == 2 && first == "wp" && isHelpFlag(second))) {
    return help(out, err, kMainHelp);
  }
  if (n >= 2 && first == "set" && second == "format") {
    return setFormat(after(words, 2), out, err);
  }
  if (n >= 2 && first == "set" && second == "download") {
    return setDownload(after(words, 2), out, err);
  }
  if (first == "set") {
    return refuse(err, calledAs + " set",
                  absl::StrFormat("can set format or download, got %s",
                                  Quote(joinedAfter(words, 1))));
  }
  if (first == "update")
    return updateProgram(after(words, 1), lookup, out, err);
  if (first == "remove")
    return removeProgram(after(words, 1), lookup, out, err);
  if (first == "setup") return setup(after(words, 1), lookup, out, err);
  if (n >= 2) {
    if (first == "demo" && second == "send") {
      return demoSend(after(words, 2), lookup, out, err);
    }
    if (first == "wp") {
      if (second == "sync")
        return whatsAppSync(after(words, 2), lookup, out, err);
      if (second == "doctor") {
        if (n == 2) return whatsAppDoctor(lookup, out);
        return refuse(err, calledAs + " wp doctor",
                      absl::StrFormat("does not take words or options, got %s",
                                      Quote(joinedAfter(words, 2))));
      }
      if (second == "send")
        return whatsAppSend(after(words, 2), lookup, out, err);
      if (second == "send-setup") {
        return whatsAppSendSetup(after(words, 2), lookup, out, err);
      }
      if (isLookCommand(second)) {
        return whatsAppLook(second, after(words, 2), lookup, out, err);
      }
    }
  }
  if (first == "wp") {
    return refuse(err, calledAs + " wp",
                  absl::StrFormat("%s is not a command", Quote(second)));
  }
  return refuse(err, calledAs,
                absl::StrFormat("%s is not a command", Quote(first)));
}

}  // namespace zk::desktop
