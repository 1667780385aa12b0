/*
 * Turns raw settings into the checked records that the commands work from. Each loader reads its
 * settings through the caller's Lookup, trims them, runs the checks it needs and fills a record.
 * Load, LoadWhatsApp and LoadWhatsAppStore gather their problems and return them together, while
 * the other loaders stop at the first one or report none. Phone numbers and addresses are brought
 * to one spelling on the way. Nothing is kept between calls.
 */
#include "apps/desktop/settings/records.h"

#include <algorithm>
#include <optional>

#include "absl/strings/str_format.h"
#include "common/numbers.h"
#include "common/phone.h"
#include "common/text.h"

namespace zk::settings {

namespace {

// A setting that holds only spaces reads as empty, the same as one that is not set. The string is
// built in the same statement, while the looked-up value still exists.
std::string get(const Lookup& lookup, const char* name) {
  return std::string(TrimSpace(lookup(name).value));
}

// The setting's value, or its fallback when it is not set.
std::string orDefault(const Lookup& lookup, const Setting& s) {
  // Blank counts as unset here, so a command set to spaces gets the fallback too.
  std::string v = get(lookup, s.name);
  return v.empty() ? s.fallback : v;
}

std::string withoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// True for an empty text as well, so ParseAddress accepts "host:" with nothing after the colon.
bool digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The problems with the settings, one error each, kept as a list
// (Error::Parts); the message has one per line.
class Problems {
 public:
  void Add(std::string problem) {
    Error e = Error::New(std::move(problem));
    // The first problem is stored as it is; Join takes two errors, so it is used from the second
    // on.
    all_ = all_ ? Join(*all_, e) : e;
  }
  void Add(const Error& e) { all_ = all_ ? Join(*all_, e) : e; }
  bool Empty() const { return !all_.has_value(); }
  // Call it only when Empty() is false, as there is no error to dereference otherwise.
  Error Joined() const { return *all_; }

 private:
  std::optional<Error> all_;
};

void joinProblem(Problems& all, std::string problem) {
  all.Add(std::move(problem));
}

// The row's check of `value`; its problems join the others. Whether it
// passed.
bool checked(const Setting& row, std::string_view value, const Lookup& lookup,
             Problems& problems) {
  Result<void> ok = row.check(value, lookup);
  if (!ok.Ok()) problems.Add(ok.Error());
  return ok.Ok();
}

Error problem(std::string text) { return Error::New(std::move(text)); }

std::string oneList(std::span<const std::string_view> items);

// The salesperson's own number as it is kept, "+" and its digits, read
// from the way it was written ("+972 50-000-0001").
std::string ownNumber(std::string_view typed) {
  typed = TrimSpace(typed);
  // Without a "+" the number cannot be placed, since the call below passes no country. The text
  // then goes back as typed, as it does when reading fails, and it is left to PhoneNumber in the
  // check to judge it.
  if (typed.empty() || typed[0] != '+') return std::string(typed);
  Result<std::string> own = ReadPhoneNumber(typed, "");
  return own.Ok() ? "+" + *own : std::string(typed);
}

// The client chats' entries: chat IDs as they are, numbers read in the
// account's country and kept as "+" and their digits; `bad` gets the
// entries that are neither.
std::vector<std::string> clientChats(std::string_view chats,
                                     std::string_view account,
                                     std::vector<std::string>* bad) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // For "a,b", of size 3, start goes 0, 2, 4 and the loop ends. With <=, an empty list or a
  // trailing comma gives one more, empty piece, which is skipped.
  while (start <= chats.size()) {
    std::size_t end = chats.find(',', start);
    if (end == std::string_view::npos) end = chats.size();
    std::string_view piece = TrimSpace(chats.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    // Chat IDs are tried first and kept exactly as written. An entry that is neither kind is
    // dropped silently when bad is null.
    if (ChatID(piece)) {
      out.emplace_back(piece);
    } else if (Result<std::string> number = ReadPhoneNumber(piece, account);
               number.Ok() && PhoneNumber("+" + *number)) {
      out.push_back("+" + *number);
    } else if (bad) {
      bad->emplace_back(piece);
    }
  }
  return out;
}

}  // namespace

Result<void> AnyText(std::string_view, const Lookup&) { return Ok(); }

Result<void> CheckWhatsAppStore(std::string_view value, const Lookup&) {
  if (!value.empty()) return Ok();
  return problem(
      absl::StrFormat("%s is not set: give it the path of WhatsApp's "
                      "ChatStorage.sqlite on this computer",
                      kWhatsAppStore.name));
}

Result<void> CheckTimeZone(std::string_view value, const Lookup&) {
  // Only whether the zone loads matters here, so no place for it is passed. An empty value fails
  // too, which makes the setting required.
  if (LoadZone(value, nullptr)) return Ok();
  return problem(absl::StrFormat(
      "%s must be an IANA time zone name such as Asia/Bangkok, got %s",
      kTimeZone.name, Quote(value)));
}

Result<void> CheckEnv(std::string_view value, const Lookup&) {
  if (std::ranges::find(kEnvironments, value) != std::end(kEnvironments)) {
    return Ok();
  }
  return problem(absl::StrFormat("%s must be one of %s, got %s", kEnv.name,
                                 oneList(kEnvironments), Quote(value)));
}

Result<void> CheckServer(std::string_view value, const Lookup&) {
  if (value.empty()) {
    return problem(absl::StrFormat("%s is not set and no --server was given",
                                   kServer.name));
  }
  Address a;
  if (!ParseAddress(value, &a) || (a.scheme != "http" && a.scheme != "https") ||
      a.host.empty()) {
    return problem(
        absl::StrFormat("%s (or --server) must be an http or https URL, got %s",
                        kServer.name, Quote(value)));
  }
  return Ok();
}

Result<void> CheckOutboxKey(std::string_view value, const Lookup&) {
  if (value.empty()) {
    return problem(absl::StrFormat(
        "%s is not set: give it %d random bytes in base64 (openssl rand "
        "-base64 %d)",
        kOutboxKey.name, outbox::kKeySize, outbox::kKeySize));
  }
  // The message below leaves the value out, because this setting is a secret.
  if (outbox::Key::FromText(std::string(value))) return Ok();
  return problem(absl::StrFormat("%s must be %d bytes in standard base64",
                                 kOutboxKey.name, outbox::kKeySize));
}

Result<void> CheckStateDir(std::string_view value, const Lookup&) {
  if (!value.empty()) return Ok();
  return problem(absl::StrFormat(
      "%s is not set: give it a directory the desktop app may keep its state "
      "in",
      kStateDir.name));
}

Result<void> CheckWhatsAppAccount(std::string_view value, const Lookup&) {
  // Spaces and dashes are taken out before the test, so "+972 50-000-0001" is judged as
  // "+972500000001".
  if (PhoneNumber(ownNumber(value))) return Ok();
  return problem(
      absl::StrFormat("%s must be the salesperson's own WhatsApp number in "
                      "E.164, such as +999812345678",
                      kWhatsAppAccount.name));
}

Result<void> CheckClientChats(std::string_view value, const Lookup& lookup) {
  std::vector<std::string> bad;
  // Numbers are read in the account's country, so the verdict on this setting also depends on the
  // account setting. The returned list is not needed; only the bad entries are.
  clientChats(value, ownNumber(get(lookup, kWhatsAppAccount.name)), &bad);
  Problems problems;
  for (const std::string& b : bad) {
    joinProblem(problems,
                absl::StrFormat("%s holds an entry that is neither a number in "
                                "E.164 nor a WhatsApp chat ID: %s",
                                kClientChats.name, Quote(b)));
  }
  if (problems.Empty()) return Ok();
  return problems.Joined();
}

std::string OutboxFolder(const Config& c, std::string_view state_dir) {
  // state_dir must be set when outbox_dir is not: "/s" gives "/s/outbox", but an empty one would
  // give "/outbox" at the root.
  return c.outbox_dir.empty() ? std::string(state_dir) + "/outbox"
                              : c.outbox_dir;
}

bool ChatID(std::string_view s) {
  // The split is at the first "@", so a second one falls into the server part and fails the exact
  // comparison at the end.
  const std::size_t at = s.find('@');
  if (at == 0 || at == std::string_view::npos) return false;
  for (char c : s.substr(0, at)) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                    c == ':' || c == '-';
    if (!ok) return false;
  }
  const std::string_view server = s.substr(at + 1);
  return server == "s.whatsapp.net" || server == "g.us" || server == "lid";
}

// zone may be null when only the verdict is wanted, and it is left untouched on failure.
bool LoadZone(std::string_view name, absl::TimeZone* zone) {
  // The zone database also loads file paths and "localtime"; only names of
  // the IANA form are zone names here.
  if (name.empty() || name == "Local" || name == "localtime" ||
      name.front() == '/' || name.find("..") != std::string_view::npos ||
      name.find('\\') != std::string_view::npos) {
    return false;
  }
  absl::TimeZone tz;
  if (!absl::LoadTimeZone(std::string(name), &tz)) return false;
  if (zone) *zone = tz;
  return true;
}

namespace {

// The items joined by ", ".
std::string oneList(std::span<const std::string_view> items) {
  return JoinWords(std::vector<std::string>(items.begin(), items.end()), ", ");
}

}  // namespace

std::string OneOf(std::span<const std::string_view> items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // For three items a, b and c, i = 1 adds ", " and i = 2, the last, adds " or ", which gives
    // "a, b or c". One item stands alone.
    if (i > 0) out += (i + 1 == items.size()) ? " or " : ", ";
    out += items[i];
  }
  return out;
}

// Success does not mean there is a host: "localhost:8080" parses as scheme "localhost" with an
// empty host, so callers must test both parts. out must not be null and is written only on
// success.
bool ParseAddress(std::string_view a, Address* out) {
  // scheme ":" "//" [userinfo "@"] host [":" port] [path...]
  const std::size_t colon = a.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view scheme = a.substr(0, colon);
  const char first = scheme[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) {
    return false;
  }
  for (char c : scheme) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  for (char c : a) {
    // Without the cast, bytes of UTF-8 text would be negative where char is signed, and would be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') {
      return false;
    }
  }
  Address addr;
  addr.scheme = AsciiLower(scheme);
  std::string_view rest = a.substr(colon + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    // The authority is cut off before the search for "@", so an "@" in the path or query is not
    // taken for the end of the user part.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // A bracketed host has colons of its own, so a port is looked for only after the "]". In
    // "[::1]:80" close is 4, and the three characters from index 1 give "::1".
    if (!host.empty() && host.front() == '[') {
      const std::size_t close = host.find(']');
      if (close == std::string_view::npos) return false;
      const std::string_view after = host.substr(close + 1);
      if (!after.empty() && (after[0] != ':' || !digits(after.substr(1)))) {
        return false;
      }
      host = host.substr(1, close - 1);
    } else {
      const std::size_t port = host.rfind(':');
      if (port != std::string_view::npos) {
        if (!digits(host.substr(port + 1))) return false;
        host = host.substr(0, port);
      }
    }
    addr.host = std::string(host);
  }
  *out = std::move(addr);
  return true;
}

// Every setting is checked before returning, so one run shows all the problems. The record is
// returned only when there are none.
Result<Config> Load(const Lookup& lookup, std::string_view server_option) {
  Config c;
  Problems problems;
  c.env = get(lookup, kEnv.name);
  checked(kEnv, c.env, lookup, problems);
  // --server, when given, stands in for the setting.
  std::string server = server_option.empty() ? lookup(kServer.name).value
                                             : std::string(server_option);
  c.server = withoutTrailingSlashes(std::string(TrimSpace(server)));
  checked(kServer, c.server, lookup, problems);
  const std::string key = get(lookup, kOutboxKey.name);
  if (checked(kOutboxKey, key, lookup, problems)) {
    // The check has just parsed the same text with success, so the result can be dereferenced
    // here. After a failed check the key keeps its default, and the error return below discards
    // the record.
    c.outbox_key = *outbox::Key::FromText(key);
  }
  c.outbox_dir = get(lookup, kOutboxDir.name);
  checked(kOutboxDir, c.outbox_dir, lookup, problems);
  if (!problems.Empty()) return problems.Joined();
  return c;
}

namespace {

void checkStore(const Lookup& lookup, std::string* store, Problems& problems) {
  *store = get(lookup, kWhatsAppStore.name);
  checked(kWhatsAppStore, *store, lookup, problems);
}

void checkZone(const Lookup& lookup, std::string* name, absl::TimeZone* zone,
               Problems& problems) {
  *name = get(lookup, kTimeZone.name);
  // The check tells only whether the name loads, so the zone is loaded a second time to keep it.
  // On failure zone stays as the caller made it.
  if (checked(kTimeZone, *name, lookup, problems)) LoadZone(*name, zone);
}

}  // namespace

Result<std::pair<Config, WhatsApp>> LoadWhatsApp(
    const Lookup& lookup, std::string_view server_option) {
  Problems problems;
  Result<Config> config = Load(lookup, server_option);
  // Load's problems join the ones found below instead of ending the call, so both records are
  // reported on together.
  if (!config.Ok()) problems.Add(config.Error());
  WhatsApp w;
  checkStore(lookup, &w.store, problems);
  // Numbers are read as people write them ("+972 50-000-0001") and kept in
  // E.164, "+972500000001".
  w.account = get(lookup, kWhatsAppAccount.name);
  checked(kWhatsAppAccount, w.account, lookup, problems);
  // This must come before clientChats below, which takes the country for local numbers from the
  // account.
  w.account = ownNumber(w.account);
  const std::string chats = get(lookup, kClientChats.name);
  checked(kClientChats, chats, lookup, problems);
  // No list for bad entries is passed, because the check above has already reported them.
  w.client_chats = clientChats(chats, w.account, nullptr);
  w.state_dir = get(lookup, kStateDir.name);
  checked(kStateDir, w.state_dir, lookup, problems);
  // Only the zone's name goes into this record; the zone itself is loaded because checkZone needs
  // a place for it.
  absl::TimeZone zone;
  checkZone(lookup, &w.time_zone, &zone, problems);
  if (!problems.Empty()) return problems.Joined();
  // config holds a value here: had Load failed, its error would be among the problems and the
  // function would have returned.
  return std::make_pair(std::move(*config), std::move(w));
}

// For callers that can do without the account: a missing, unreadable or invalid number gives ""
// and no error, where CheckWhatsAppAccount reports a problem.
std::string AccountNumber(const Lookup& lookup) {
  const std::string account = get(lookup, kWhatsAppAccount.name);
  const std::string_view typed = TrimSpace(account);
  if (typed.empty() || typed[0] != '+') return "";
  Result<std::string> own = ReadPhoneNumber(typed, "");
  return own.Ok() && PhoneNumber("+" + *own) ? "+" + *own : "";
}

Result<StoreSettings> LoadWhatsAppStore(const Lookup& lookup) {
  Problems problems;
  StoreSettings s;
  std::string name;
  checkStore(lookup, &s.store, problems);
  checkZone(lookup, &name, &s.zone, problems);
  if (!problems.Empty()) return problems.Joined();
  s.account = AccountNumber(lookup);
  return s;
}

Result<void> CheckOutputFormat(std::string_view value, const Lookup&) {
  // Case does not matter, so "CSV" is compared as "csv". Empty passes because OutputFormat then
  // uses the fallback.
  const std::string v = AsciiLower(value);
  if (v.empty() ||
      std::ranges::find(kOutputFormats, v) != std::end(kOutputFormats)) {
    return Ok();
  }
  return problem(absl::StrFormat("%s must be one of %s, got %s",
                                 kOutputFormat.name, oneList(kOutputFormats),
                                 Quote(v)));
}

Result<std::string> OutputFormat(const Lookup& lookup) {
  // The lowered text is also what is returned, so callers can compare it exactly.
  const std::string v = AsciiLower(get(lookup, kOutputFormat.name));
  if (Result<void> ok = kOutputFormat.check(v, lookup); !ok.Ok()) {
    return ok.Error();
  }
  return v.empty() ? std::string(kOutputFormat.fallback) : v;
}

Result<void> CheckDownload(std::string_view value, const Lookup&) {
  const std::string address = withoutTrailingSlashes(std::string(value));
  // No address is a valid state, as the setting has no default. CheckDownloadAddress itself
  // refuses an empty text.
  if (address.empty()) return Ok();
  return CheckDownloadAddress(address);
}

Result<void> CheckDownloadAddress(std::string_view address) {
  Address a;
  const bool ok =
      ParseAddress(address, &a) && !a.host.empty() &&
      (a.scheme == "https" || (a.scheme == "http" && OnThisComputer(a.host)));
  if (!ok) {
    return Error::New(absl::StrFormat("%s must be an https address, got %s",
                                      kDownloadAddress.name, Quote(address)));
  }
  return Ok();
}

Result<Updating> LoadUpdating(const Lookup& lookup) {
  Updating u;
  // The slashes go first, so the address that is checked is the one that is returned. It may be
  // empty, and callers must handle that.
  u.download_address =
      withoutTrailingSlashes(get(lookup, kDownloadAddress.name));
  u.install_command = orDefault(lookup, kInstallCommand);
  if (Result<void> ok = kDownloadAddress.check(u.download_address, lookup);
      !ok.Ok()) {
    return ok.Error();
  }
  return u;
}

Result<Removing> LoadRemoving(const Lookup& lookup) {
  // Without the installed paths there is no folder to compare against, so their failure ends the
  // call before settings are read.
  Result<Installed> in = InstalledPaths();
  if (!in.Ok()) return in.Error();
  Removing r;
  r.remove_command = orDefault(lookup, kRemoveCommand);
  r.shortcuts_command = orDefault(lookup, kShortcutsCommand);
  r.open_command = orDefault(lookup, kOpenCommand);
  r.dir = in->dir;
  for (const char* name : {kStateDir.name, kOutboxDir.name}) {
    const std::string v = get(lookup, name);
    // Unset folders and those within the installed folder are not listed; left_in_place names only
    // folders elsewhere.
    if (v.empty() || Inside(r.dir, v)) continue;
    const std::string clean = CleanPath(v);
    // The cleaned paths are compared, so the state and outbox settings give one entry when both
    // clean to the same folder.
    if (std::find(r.left_in_place.begin(), r.left_in_place.end(), clean) ==
        r.left_in_place.end()) {
      r.left_in_place.push_back(clean);
    }
  }
  return r;
}

// Nothing is checked or reported here: state_dir and account may come back empty, and the caller
// has to deal with that.
Sending LoadSending(const Lookup& lookup) {
  Sending s;
  s.shortcuts_command = orDefault(lookup, kShortcutsCommand);
  s.open_command = orDefault(lookup, kOpenCommand);
  s.state_dir = get(lookup, kStateDir.name);
  s.account = AccountNumber(lookup);
  return s;
}

}  // namespace zk::settings
