/*
 * Runs the doctor's checks and turns their outcomes into findings that print as one line each.
 * DoctorChecks takes the groups in order: the settings to read WhatsApp, the stores, sending, then
 * the connection to the server. A group whose settings are missing or faulty is left out after one
 * finding that says so, which means the number of lines varies; a failure in one group does not
 * stop the next. The verdict travels apart from the text, so AnyFailed never has to read the
 * words.
 */
#include "apps/desktop/flows/doctor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "absl/strings/str_format.h"
#include "apps/desktop/command-line/spans.h"
#include "apps/desktop/features/outbox/outbox.h"
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"
#include "apps/desktop/flows/chat_names.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"
#include "platform/http.h"
#include "platform/platform.h"

namespace zk::desktop {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

// The marks are all five characters wide, so the checks line up below each other: "ok   the outbox
// opens: yes, 0 items waiting to be sent".
std::string Finding::String() const {
  const char* mark = verdict == Verdict::kNotSetUp ? "--   "
                     : verdict == Verdict::kPassed ? "ok   "
                                                   : "FAIL ";
  return mark + what + ": " + found;
}

// The failed step in `h` decides how far the list goes: the steps before it are reported as
// passed, the step itself as failed, and the later ones not at all. With kCount failed, that makes
// two passes and one failure.
std::vector<Finding> StoreFindings(const wa::StoreHealth& h, absl::Time now,
                                   std::string_view name) {
  using Failed = wa::StoreHealth::Failed;
  constexpr const char* kOpens = "the WhatsApp store opens read-only";
  constexpr const char* kColumns = "the store has every column the reader uses";
  constexpr const char* kCount = "the store answers a count";
  constexpr const char* kRecent = "the store has a recent message";
  if (h.failed == Failed::kOpens) {
    // The hint on how to find the store is added only when it is absent; for a store that is there
    // but did not open, the reason stands alone.
    return {Finding::Fail(
        kOpens, h.absent ? h.why + ". " + StoreNextStep(name) : h.why)};
  }
  std::vector<Finding> out{Finding::Pass(kOpens, "yes")};
  if (h.failed == Failed::kColumns) {
    out.push_back(
        Finding::Fail(kColumns, "missing " + JoinWords(h.missing, ", ")));
    return out;
  }
  out.push_back(Finding::Pass(kColumns, "yes"));
  if (h.failed == Failed::kCount) {
    out.push_back(Finding::Fail(kCount, h.why));
    return out;
  }
  out.push_back(Finding::Pass(
      kCount, absl::StrFormat("%d chats, %d messages", h.chats, h.messages)));
  // A store that answered everything may still hold no message. That has no failed step of its own
  // and shows as an empty `newest`.
  out.push_back(h.newest
                    ? Finding::Pass(kRecent, "the newest is " +
                                                 Age(now - *h.newest) + " old")
                    : Finding::Fail(kRecent, "it holds no message"));
  return out;
}

std::vector<Finding> SideStoreFindings(const wa::StoreHealth& h) {
  using State = wa::SideStoreHealth::State;
  // The finding for the message store already tells of this failure, so nothing is said about its
  // neighbours.
  if (h.failed == wa::StoreHealth::Failed::kOpens) {
    return {};
  }
  constexpr const char* kCalls = "the call history opens read-only";
  constexpr const char* kLabels = "the labels store opens read-only";
  std::vector<Finding> out;
  switch (h.calls.state) {
    case State::kOpens:
      out.push_back(Finding::Pass(kCalls, "yes"));
      break;
    case State::kMissing:
      out.push_back(Finding::Fail(
          kCalls, "CallHistory.sqlite is not beside the message store"));
      break;
    case State::kFailed:
      out.push_back(Finding::Fail(kCalls, h.calls.why));
      break;
  }
  switch (h.labels.state) {
    case State::kOpens:
      out.push_back(Finding::Pass(kLabels, "yes"));
      break;
    // Unlike a missing call history, this does not count as a failure in AnyFailed.
    case State::kMissing:
      out.push_back(Finding::NotSetUp(
          "labels", "this WhatsApp keeps none (a WhatsApp Business feature)"));
      break;
    case State::kFailed:
      out.push_back(Finding::Fail(kLabels, h.labels.why));
      break;
  }
  return out;
}

namespace {

// The settings' problems on one line.
std::string oneLineProblems(const Error& e) {
  return JoinWords(e.Parts(), "; ");
}

Finding stateDirFinding(const std::string& dir) {
  const char* what = "the state directory can be written";
  std::error_code ec;
  // The overload with an error code does not throw. If the look itself fails it answers false, and
  // making the folder then gives the message to show.
  if (!std::filesystem::exists(dir, ec)) {
    if (Result<void> made = platform::MakePrivateDirs(dir); !made.Ok()) {
      return Finding::Fail(what, made.Error().Message());
    }
  }
  // A fresh name, created exclusively (a name that exists, a planted link
  // included, is never opened), and removed at once.
  std::string probe = dir + "/.zarnik-doctor-XXXXXX";
  // mkstemp writes the chosen name over the X's in `probe` itself, which is why it takes the
  // mutable buffer and why the unlink below removes the right file.
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    return Finding::Fail(
        what, absl::StrFormat("open %s: %s", probe, std::strerror(errno)));
  }
  close(fd);
  unlink(probe.c_str());
  return Finding::Pass(what, "yes");
}

Finding outboxFinding(const settings::Config& c, const std::string& state_dir,
                      std::string_view program) {
  const char* what = "the outbox opens";
  const std::string dir = settings::OutboxFolder(c, state_dir);
  // Opening alone does not show that the key fits the items, so the steps below read one back.
  Result<std::unique_ptr<outbox::Outbox>> box =
      outbox::Outbox::Open(dir, c.outbox_key);
  if (!box.Ok()) return Finding::Fail(what, box.Error().Message());
  Result<std::vector<std::uint64_t>> ids = (*box)->Ids();
  if (!ids.Ok()) return Finding::Fail(what, ids.Error().Message());
  // The oldest item tells whether the key is the one the items were sealed
  // with; only then are they all tried.
  if (!ids->empty()) {
    Result<outbox::Item> oldest = (*box)->Get(ids->front());
    // A failure to decrypt is not reported here: it goes on to the count below, which gives a more
    // useful message. Other read errors end the check at once.
    if (!oldest.Ok() && !oldest.Error().Is(outbox::ErrDecrypt)) {
      return Finding::Fail(what, oldest.Error().Message());
    }
    // When the oldest item opens, the empty list stands in for the full search, so a healthy
    // outbox costs one read however many items wait.
    Result<std::vector<std::uint64_t>> unopened =
        oldest.Ok() ? std::vector<std::uint64_t>() : (*box)->Unopened();
    if (!unopened.Ok()) return Finding::Fail(what, unopened.Error().Message());
    if (!unopened->empty()) {
      return Finding::Fail(
          what,
          absl::StrFormat(
              "no, %d of %d items do not open with this outbox key (sealed "
              "under another key, or damaged). Put back the key they were "
              "sealed with, or run %s wp sync: it keeps them unchanged in %s "
              "and queues the client chats' messages anew",
              unopened->size(), ids->size(), program, (*box)->AsideDir()));
    }
  }
  return Finding::Pass(
      what, absl::StrFormat("yes, %d items waiting to be sent", ids->size()));
}

Finding serverFinding(const std::string& server,
                      std::chrono::milliseconds limit) {
  const char* what = "the Zarnik server answers";
  platform::HttpRequest req;
  req.url = server + "/healthz";
  req.timeout = limit;
  req.max_redirects = 10;
  Result<platform::HttpResponse> r =
      platform::HttpDo(Context::Background(), req);
  if (!r.Ok()) return Finding::Fail(what, r.Error().Message());
  // Anything but 200 fails, another success status such as 204 included.
  if (r->status != 200) return Finding::Fail(what, r->StatusText());
  return Finding::Pass(what, r->StatusText());
}

// Each outcome is a pass, even when Shortcuts does not answer, because reading WhatsApp works
// without sending; this line therefore never makes the doctor fail.
Finding sendingFinding(const settings::Lookup& lookup, const DoctorLimits& d) {
  const settings::Sending sending = settings::LoadSending(lookup);
  // Bounds the question to Shortcuts, so that one that hangs cannot hold up the remaining checks.
  const Context ctx = Context::Background().WithTimeout(d.shortcuts_list);
  Result<bool> installed =
      send_whatsapp_on_this_computer::Shortcuts{sending.shortcuts_command}
          .Installed(ctx);
  std::string found;
  if (!installed.Ok()) {
    found =
        "not set up, Shortcuts did not answer; reading WhatsApp does not need "
        "it";
  } else if (*installed) {
    found = "set up, the Zarnik Send shortcut is in Shortcuts";
  } else {
    found = "not switched on yet; reading WhatsApp does not need it, and " +
            d.program + " setup offers it";
  }
  return Finding::Pass("sending WhatsApp messages", found);
}

}  // namespace

std::vector<Finding> DoctorChecks(const settings::Lookup& lookup,
                                  const DoctorLimits& d) {
  std::vector<Finding> findings;
  const char* read_what = "the settings to read WhatsApp are set";
  Result<settings::StoreSettings> store = settings::LoadWhatsAppStore(lookup);
  // Without these settings there is no store to look at, so both groups of store findings are
  // skipped.
  if (!store.Ok()) {
    findings.push_back(
        Finding::Fail(read_what, oneLineProblems(store.Error())));
  } else {
    findings.push_back(Finding::Pass(read_what, "yes"));
    const Context ctx = Context::Background().WithTimeout(d.store_check);
    const wa::StoreHealth health = wa::CheckStore(ctx, store->store);
    for (Finding& f : StoreFindings(health, d.now, d.program)) {
      findings.push_back(std::move(f));
    }
    for (Finding& f : SideStoreFindings(health)) {
      findings.push_back(std::move(f));
    }
  }
  findings.push_back(sendingFinding(lookup, d));
  // Loaded in any case, but its problems are shown only when a server is set. Someone who only
  // reads WhatsApp is not told that the settings for sending to Zarnik are incomplete.
  auto loaded = settings::LoadWhatsApp(lookup, "");
  const std::string server(TrimSpace(lookup(settings::kServer.name).value));
  const char* send_what = "the settings to send to Zarnik are set";
  // The value was trimmed, so a server setting of blanks counts as none.
  if (server.empty()) {
    findings.push_back(Finding::NotSetUp(
        "sending chats to Zarnik",
        "not set up; reading WhatsApp on this computer does not "
        "need it"));
  } else if (!loaded.Ok()) {
    findings.push_back(
        Finding::Fail(send_what, oneLineProblems(loaded.Error())));
  } else {
    // In this branch `wa` is the WhatsApp settings and hides the namespace alias of the same name.
    const auto& [config, wa] = *loaded;
    findings.push_back(
        Finding::Pass(send_what, absl::StrFormat("yes, %d chats marked client",
                                                 wa.client_chats.size())));
    findings.push_back(stateDirFinding(wa.state_dir));
    findings.push_back(outboxFinding(config, wa.state_dir, d.program));
    findings.push_back(serverFinding(config.server, d.health));
  }
  return findings;
}

std::string FindingLines(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) text += f.String() + "\n";
  return text;
}

// Things not set up do not count, and an empty list gives false.
bool AnyFailed(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.Failed(); });
}

}  // namespace zk::desktop
