/*
 * Checks the settings loaders and the per-setting checks against in-memory variables, so the
 * values under test come from a map and not from the process environment. A typical test copies
 * the full set from complete(), overrides one variable, wraps the map with mapLookup and runs a
 * loader. Failures are mostly compared with the whole message, which pins both the wording and the
 * order of the problem lines. The last test goes below the loaders and calls the check of single
 * setting rows.
 */
#include "apps/desktop/settings/records.h"

#include <gtest/gtest.h>

#include "common/numbers.h"
#include "tests/support/support.h"

namespace zk::settings {
namespace {

// The map moves into the closure, so the Lookup owns its data and can outlive the argument. A name
// that is not in the map comes back as not found, while one mapped to an empty string counts as
// found.
Lookup mapLookup(std::map<std::string, std::string> m) {
  return [m = std::move(m)](const std::string& name) -> Value {
    auto it = m.find(name);
    if (it == m.end()) return {};
    return {it->second, true};
  };
}

// CompleteSettingsGiveTheRecords expects this text to decode to 32 bytes ending in 0x1f, so
// another key here needs another expectation there.
const char* k_key32 = zk::testing::kTestOutboxKey;

// A set that passes the checks of Load and LoadWhatsApp, returned by value so that each test
// alters its own copy. The three slashes after the server are there to be stripped. The client
// chats are left out because they are optional.
std::map<std::string, std::string> complete() {
  return {{"ZARNIK_ENV", "dev"},
          {"ZARNIK_SERVER", "https://api.example.com///"},
          {"ZARNIK_OUTBOX_KEY", k_key32},
          {"ZARNIK_WHATSAPP_STORE", "/s/ChatStorage.sqlite"},
          {"ZARNIK_WHATSAPP_ACCOUNT", "+999812345678"},
          {"ZARNIK_STATE_DIR", "/state"},
          {"ZARNIK_TIME_ZONE", "Asia/Bangkok"}};
}

// With an empty map and no server option each required variable adds its own line, in the order
// the loader checks them. The client chats add none, since leaving them unset is no problem.
TEST(LoadWhatsAppTest, NothingSetGivesSevenLinesInOrder) {
  Result<std::pair<Config, WhatsApp>> r = LoadWhatsApp(mapLookup({}), "");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(),
            "ZARNIK_ENV must be one of local, ci, dev, uat, prod, got \"\"\n"
            "ZARNIK_SERVER is not set and no --server was given\n"
            "ZARNIK_OUTBOX_KEY is not set: give it 32 random bytes in base64 "
            "(openssl rand -base64 32)\n"
            "ZARNIK_WHATSAPP_STORE is not set: give it the path of WhatsApp's "
            "ChatStorage.sqlite on this computer\n"
            "ZARNIK_WHATSAPP_ACCOUNT must be the salesperson's own WhatsApp "
            "number in E.164, such as +999812345678\n"
            "ZARNIK_STATE_DIR is not set: give it a directory the desktop app "
            "may keep its state in\n"
            "ZARNIK_TIME_ZONE must be an IANA time zone name such as "
            "Asia/Bangkok, got \"\"");
}

TEST(LoadWhatsAppTest, CompleteSettingsGiveTheRecords) {
  auto vars = complete();
  vars["ZARNIK_WHATSAPP_CLIENT_CHATS"] =
      " , +15551234567 ,, bad , 123@lid, x y@g.us";
  Result<std::pair<Config, WhatsApp>> r = LoadWhatsApp(mapLookup(vars), "");
  ASSERT_FALSE(r.Ok());
  // Both bad entries give this same text, followed by the entry in quotes, so one list can produce
  // several lines.
  const std::string line =
      "ZARNIK_WHATSAPP_CLIENT_CHATS holds an entry that is neither a number in "
      "E.164 nor a WhatsApp chat ID";
  EXPECT_EQ(r.Error().Message(),
            line + ": \"bad\"\n" + line + ": \"x y@g.us\"");
  // The same list without its two bad entries: the empty places between commas are still no error,
  // and the two good entries keep their order.
  vars["ZARNIK_WHATSAPP_CLIENT_CHATS"] = " , +15551234567 ,, 123@lid";
  r = LoadWhatsApp(mapLookup(vars), "");
  ASSERT_TRUE(r.Ok()) << r.Error().Message();
  // The whole run of trailing slashes goes, not just one.
  EXPECT_EQ(r->first.server, "https://api.example.com");
  EXPECT_EQ(r->first.outbox_key.Bytes().size(), 32u);
  // Looking at the last byte as well as the size shows that the key was decoded through to its
  // end.
  EXPECT_EQ(r->first.outbox_key.Bytes()[31], '\x1f');
  EXPECT_EQ(r->second.client_chats,
            (std::vector<std::string>{"+15551234567", "123@lid"}));
  EXPECT_EQ(r->second.time_zone, "Asia/Bangkok");
}

// The numbers in the settings are read as people write them and kept in
// E.164; a number without its country is read in the account's.
TEST(LoadWhatsAppTest, NumbersInTheSettingsAsPeopleWriteThem) {
  // An empty want_account marks a row that must fail; want_chats is then not looked at.
  struct Case {
    const char* account;
    const char* chats;
    const char* want_account;
    std::vector<std::string> want_chats;
  };
  // A number without a country takes the account's: under +972500000001, "051-003-1676" loses its
  // leading 0 and becomes +972510031676. One with its own plus keeps its country, as the +1 number
  // under the +44 account does. The second account holds a left-to-right mark and a no-break
  // space, invisible characters that can come along when a number is pasted.
  const Case cases[] = {
      {"+972 50-000-0001",
       "+972 51-031-6760, 051-003-1676",
       "+972500000001",
       {"+972510316760", "+972510031676"}},
      {"\u200e+44\u00a07700 900001", "07700 900123;", "", {}},
      {"+44 7700 900001",
       "07700 900123, +1 (212) 555-0123",
       "+447700900001",
       {"+447700900123", "+12125550123"}},
      {"+55 11 91234-5678",
       "(11) 98765-4321",
       "+5511912345678",
       {"+5511987654321"}},
      {"+49 30 123456", "0151 23456789", "+4930123456", {"+4915123456789"}},
      {"+91 98765 00000", "098765 43210", "+919876500000", {"+919876543210"}},
  };
  for (const Case& c : cases) {
    auto vars = complete();
    vars["ZARNIK_WHATSAPP_ACCOUNT"] = c.account;
    vars["ZARNIK_WHATSAPP_CLIENT_CHATS"] = c.chats;
    Result<std::pair<Config, WhatsApp>> r = LoadWhatsApp(mapLookup(vars), "");
    if (std::string(c.want_account).empty()) {
      // A number the country of which cannot be told, named.
      ASSERT_FALSE(r.Ok());
      // Only the quoted entry is searched for, so this test does not depend on the rest of the
      // message.
      EXPECT_NE(r.Error().Message().find("\"07700 900123;\""),
                std::string::npos)
          << r.Error().Message();
      // A failed result holds no records, so the checks below must not run for this row.
      continue;
    }
    ASSERT_TRUE(r.Ok()) << c.account << ": " << r.Error().Message();
    EXPECT_EQ(r->second.account, c.want_account);
    EXPECT_EQ(r->second.client_chats, c.want_chats) << c.chats;
  }
}

TEST(LoadTest, ServerChecks) {
  struct Case {
    const char* server;
    const char* option;
    bool ok;
    const char* shown = "";  // the address as the problem quotes it
  };
  // The last two rows cover the option: it fills in for an empty variable, and it also wins over a
  // variable that would fail by itself. The upper-case row shows that the scheme is matched
  // without regard to case.
  const Case cases[] = {
      {"https://a.example", "", true},  {"HTTPS://A.EXAMPLE", "", true},
      {"http://[::1]:8080/", "", true}, {"ftp://a.example", "", false},
      {"a.example", "", false},         {"https://", "", false, "https:"},
      {"", "http://127.0.0.1:1", true}, {"ftp://x", "https://opt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    auto vars = complete();
    vars["ZARNIK_SERVER"] = c.server;
    Result<Config> r = Load(mapLookup(vars), c.option);
    EXPECT_EQ(r.Ok(), c.ok);
    if (!c.ok) {
      // An empty `shown` means that the address is quoted just as the row gives it.
      EXPECT_EQ(r.Error().Message(),
                std::string("ZARNIK_SERVER (or --server) must be an http or "
                            "https URL, got \"") +
                    (*c.shown ? c.shown : c.server) + "\"");
    }
  }
}

TEST(LoadTest, OutboxKeyMustBe32BytesOfStandardBase64) {
  // Besides the two wrong lengths and the plain text, one entry lacks the closing "=" that 32
  // bytes need in padded base64, and one uses "-" and "_" from the URL-safe alphabet. They share
  // one message, which does not repeat the key.
  for (const char* bad :
       {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==",      // 31 bytes
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gIQ==",  // 34 bytes
        "not base64 at all!", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",
        "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh-_"}) {
    SCOPED_TRACE(bad);
    auto vars = complete();
    vars["ZARNIK_OUTBOX_KEY"] = bad;
    Result<Config> r = Load(mapLookup(vars), "");
    ASSERT_FALSE(r.Ok());
    EXPECT_EQ(r.Error().Message(),
              "ZARNIK_OUTBOX_KEY must be 32 bytes in standard base64");
  }
}

TEST(PatternTest, PhoneNumbersAndChatIDs) {
  // Seven to fifteen digits must follow the plus, and the first may not be 0: six digits and
  // sixteen fail, while seven and fifteen pass.
  EXPECT_FALSE(PhoneNumber("+123456"));
  EXPECT_TRUE(PhoneNumber("+1234567"));
  EXPECT_FALSE(PhoneNumber("+0123456"));
  EXPECT_TRUE(PhoneNumber("+123456789012345"));
  EXPECT_FALSE(PhoneNumber("+1234567890123456"));
  EXPECT_FALSE(PhoneNumber("123456789"));
  EXPECT_TRUE(ChatID("972501234567@s.whatsapp.net"));
  EXPECT_TRUE(ChatID("1203-63.x_y:z@g.us"));
  EXPECT_TRUE(ChatID("123@lid"));
  EXPECT_FALSE(ChatID("@g.us"));
  EXPECT_FALSE(ChatID("a b@g.us"));
  EXPECT_FALSE(ChatID("123@G.US"));
  EXPECT_FALSE(ChatID("123@g.us.evil"));
}

TEST(ZoneTest, OnlyIanaNames) {
  for (const char* good : {"UTC", "Asia/Bangkok", "America/St_Johns"}) {
    // A null zone is allowed when only the answer matters.
    EXPECT_TRUE(LoadZone(good, nullptr)) << good;
  }
  // Paths are refused even where they lead to a real zone file, and so are names for the machine's
  // own zone. Case counts too: "asia/bangkok" is not taken for "Asia/Bangkok".
  for (const char* bad :
       {"", "Local", "Mars/Base", "localtime", "/etc/localtime",
        "../zoneinfo/UTC", "asia/bangkok"}) {
    EXPECT_FALSE(LoadZone(bad, nullptr)) << bad;
  }
  auto vars = complete();
  // The value is trimmed before the check, so the message quotes "Local" without its blanks.
  vars["ZARNIK_TIME_ZONE"] = " Local ";
  Result<StoreSettings> r = LoadWhatsAppStore(mapLookup(vars));
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(),
            "ZARNIK_TIME_ZONE must be an IANA time zone name such as "
            "Asia/Bangkok, got \"Local\"");
}

TEST(OutputFormatTest, TrimmedAndLowerCased) {
  // An unset format is no error: it falls back to "text".
  EXPECT_EQ(*OutputFormat(mapLookup({})), "text");
  EXPECT_EQ(*OutputFormat(mapLookup({{"ZARNIK_OUTPUT_FORMAT", " JSON "}})),
            "json");
  // The value is lower-cased before it is compared, so the message quotes "xml" and not what was
  // typed.
  Result<std::string> bad =
      OutputFormat(mapLookup({{"ZARNIK_OUTPUT_FORMAT", "XML"}}));
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Error().Message(),
            "ZARNIK_OUTPUT_FORMAT must be one of text, table, csv, json, got "
            "\"xml\"");
}

TEST(DownloadAddressTest, HttpsOrHttpOnThisComputer) {
  struct Case {
    const char* address;
    bool ok;
  };
  // Plain http passes only when the host is this computer, by name or by a loopback address of
  // either family. An https address still needs a host, and another scheme fails even for
  // localhost.
  const Case cases[] = {
      {"https://any.example/zarnik", true}, {"http://localhost:8080/x", true},
      {"http://127.0.0.1/x", true},         {"http://[::1]:9/x", true},
      {"http://example.com/x", false},      {"https:///nohost", false},
      {"ftp://localhost/x", false},         {"localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(CheckDownloadAddress(c.address).Ok(), c.ok);
  }
  // The blanks must go before the slashes, since the slashes end the text only once the blank
  // after them is gone.
  Result<Updating> u = LoadUpdating(
      mapLookup({{"ZARNIK_DOWNLOAD_ADDRESS", " https://d.example/z// "}}));
  ASSERT_TRUE(u.Ok());
  EXPECT_EQ(u->download_address, "https://d.example/z");
  EXPECT_EQ(u->install_command, "/usr/bin/sudo");
}

TEST(RemovingTest, FoldersOutsideTheOwnFolderAreLeftInPlaceOnce) {
  const char* old = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  // The program's own folder is derived from HOME, so a fixed one makes the paths below
  // predictable. XDG_CONFIG_HOME is cleared because it could name another configuration folder.
  setenv("HOME", "/home/ann", 1);
  unsetenv("XDG_CONFIG_HOME");
  // This state folder lies inside the program's own folder and goes with it, so it is not listed
  // as left behind.
  Result<Removing> r = LoadRemoving(
      mapLookup({{"ZARNIK_STATE_DIR", "/home/ann/.config/Zarnik/state"}}));
  ASSERT_TRUE(r.Ok());
  EXPECT_TRUE(r->left_in_place.empty());
  EXPECT_EQ(r->remove_command, "/usr/bin/sudo");
  // Both folders lie outside and clean to "/data/zk". They are compared after cleaning, so the two
  // spellings give one entry.
  r = LoadRemoving(mapLookup(
      {{"ZARNIK_STATE_DIR", "/data/zk/"}, {"ZARNIK_OUTBOX_DIR", "/data//zk"}}));
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r->left_in_place, std::vector<std::string>{"/data/zk"});
  // The environment belongs to the whole process, so HOME is put back for the tests that run
  // later.
  setenv("HOME", saved.c_str(), 1);
}

TEST(SendingTest, DefaultsApplyToBlankValues) {
  // A value of blanks counts as unset and gets the default. The state folder has no default here
  // and stays empty.
  Sending s = LoadSending(mapLookup({{"ZARNIK_OPEN_COMMAND", "  "}}));
  EXPECT_EQ(s.shortcuts_command, "/usr/bin/shortcuts");
  EXPECT_EQ(s.open_command, "/usr/bin/open");
  EXPECT_EQ(s.state_dir, "");
}

}  // namespace
}  // namespace zk::settings

namespace zk::settings {
namespace {

// Each row's own check: what it takes, and the problem that names it.
TEST(SettingRowsTest, EachRowChecksItsOwnValue) {
  // Answers with an account for the one row that needs it, the client chats, whose numbers may be
  // written without a country. Any other name is found but empty.
  const Lookup account = [](const std::string& name) {
    return Value{name == kWhatsAppAccount.name ? "+972500000001" : "", true,
                 false};
  };
  struct Case {
    const Setting& row;
    const char* value;
    // Holds just the start of the message, enough to tell which check refused the value.
    const char* problem;  // empty when the value will do
  };
  // The local form "0500000001" fails for the account itself, which has no other number to take a
  // country from, while "050-000-0002" passes as a client chat. An empty value fails for the
  // required rows but passes for the format and the download address. The shortcuts command takes
  // any text.
  const Case cases[] = {
      {kWhatsAppStore, "/a/ChatStorage.sqlite", ""},
      {kWhatsAppStore, "", "ZARNIK_WHATSAPP_STORE is not set"},
      {kTimeZone, "Asia/Bangkok", ""},
      {kTimeZone, "/etc/localtime", "ZARNIK_TIME_ZONE must be an IANA"},
      {kOutputFormat, "", ""},
      {kOutputFormat, "CSV", ""},
      {kOutputFormat, "xml", "ZARNIK_OUTPUT_FORMAT must be one of"},
      {kEnv, "prod", ""},
      {kEnv, "", "ZARNIK_ENV must be one of"},
      {kServer, "https://api.example.com", ""},
      {kServer, "", "ZARNIK_SERVER is not set and no --server"},
      {kServer, "ftp://x", "ZARNIK_SERVER (or --server) must be an http"},
      {kOutboxKey, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", ""},
      {kOutboxKey, "", "ZARNIK_OUTBOX_KEY is not set"},
      {kOutboxKey, "c2hvcnQ=", "ZARNIK_OUTBOX_KEY must be 32 bytes"},
      {kStateDir, "", "ZARNIK_STATE_DIR is not set"},
      {kWhatsAppAccount, "+972 50-000-0001", ""},
      {kWhatsAppAccount, "0500000001", "ZARNIK_WHATSAPP_ACCOUNT must be"},
      // Numbers in the account's country, chat IDs, blanks between.
      {kClientChats, "050-000-0002, 123@g.us,,", ""},
      {kClientChats, "+972500000002,bad", "ZARNIK_WHATSAPP_CLIENT_CHATS holds"},
      {kDownloadAddress, "", ""},
      {kDownloadAddress, "https://downloads.example.com/zarnik/", ""},
      {kDownloadAddress, "http://example.com",
       "ZARNIK_DOWNLOAD_ADDRESS must be an https address"},
      {kShortcutsCommand, "anything at all", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row.name) + "=" + c.value);
    // The row's check gets the raw value directly, without a loader in between, so whatever
    // trimming or lower-casing a row accepts is done by the check itself.
    Result<void> r = c.row.check(c.value, account);
    if (std::string_view(c.problem).empty()) {
      EXPECT_TRUE(r.Ok()) << r.Error().Message();
    } else {
      ASSERT_FALSE(r.Ok());
      // With 0 as the start, rfind can match only at the beginning, which makes this a test of the
      // prefix.
      EXPECT_EQ(r.Error().Message().rfind(c.problem, 0), 0u)
          << r.Error().Message();
    }
  }
}

}  // namespace
}  // namespace zk::settings
