/*
 * Checks the shortcut runner and the record of sends against real child processes and real files.
 * The fixture writes a small shell script that takes the place of both shortcuts and open and
 * leaves its arguments and a copy of its input in the test's folder, where the tests read them
 * back after the call. Attempts are checked by their exact JSON, and Record by the file and modes
 * it leaves on disk.
 */
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "apps/desktop/features/send-whatsapp-on-this-computer/sends.h"
#include "tests/support/support.h"

namespace zk::send_whatsapp_on_this_computer {
namespace {

using zk::testing::ReadAll;
using zk::testing::TempDir;
using zk::testing::WriteAll;

class ShortcutsTest : public ::testing::Test {
 protected:
  // A fake shortcuts program: prints `output` and exits with `status`,
  // after noting its arguments and copying its input file.
  std::string fake(const std::string& output, int status,
                   const std::string& extra = "") {
    // Each call overwrites the same script, so a path from an earlier call runs the newest fake.
    const std::string path = dir_ / "shortcuts";
    WriteAll(dir_ / "output", output);
    // Send passes run, the name, --input-path and the file, which makes $4 the message file. It is
    // copied during the run because Send removes its folder before returning. The extra commands
    // come after the copy and before the output, so a sleep there holds back both the output and
    // the exit.
    WriteAll(path,
             "#!/bin/sh\n"
             "printf '%s\\n' \"$@\" > '" +
                 dir_ / "args" +
                 "'\n"
                 "if [ \"$1\" = run ]; then cp \"$4\" '" +
                 dir_ / "input" +
                 "';"
                 " echo \"$4\" > '" +
                 dir_ / "input-path" + "'; fi\n" + extra + "cat '" +
                 dir_ / "output" + "'\nexit " + std::to_string(status) + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  const Context ctx_ =
      Context::Background().WithTimeout(std::chrono::seconds(20));
  TempDir dir_;
};

TEST_F(ShortcutsTest, InstalledMatchesTheWholeTrimmedLine) {
  struct Case {
    std::string list;
    bool want;
  };
  const Case cases[] = {
      {"Other\n  Zarnik Send\t\nMore\n", true},
      {"Zarnik Send", true},
      {"zarnik send\n", false},
      {"Zarnik Send Pro\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Shortcuts s{fake(c.list, 0)};
    Result<bool> r = s.Installed(ctx_);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(*r, c.want) << c.list;
  }
  // Exit status 3 is an error rather than false, and the output "boom" does not enter the message.
  Shortcuts broken{fake("boom", 3)};
  Result<bool> r = broken.Installed(ctx_);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(), broken.command + " list: exit status 3");
}

TEST_F(ShortcutsTest, SendOutcomes) {
  struct Case {
    std::string output;
    int status;
    std::string want;  // empty: success; "*": ErrNoShortcut
  };
  // The blank output leaves the exit status alone. In the last case trimming drops the leading
  // line feed, so the first line is "Timed out" and joins "exit status 2".
  const Case cases[] = {
      {"Error: Couldn\u2019t find shortcut \u201cZarnik Send\u201d\n", 1, "*"},
      {"Couldn't find shortcut", 1, "*"},
      {"Couldn't find shortcut", 0, ""},
      {"  \n", 1, "exit status 1"},
      {"\nTimed out\nmore lines\n", 2, "exit status 2: Timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Shortcuts s{fake(c.output, c.status)};
    Result<void> r = s.Send(ctx_, "+15551234567", "Hi <you> & me");
    if (c.want.empty()) {
      EXPECT_TRUE(r.Ok());
    } else if (c.want == "*") {
      ASSERT_FALSE(r.Ok());
      EXPECT_TRUE(r.Error().Is(ErrNoShortcut));
    } else {
      ASSERT_FALSE(r.Ok());
      EXPECT_EQ(r.Error().Message(), c.want);
    }
    EXPECT_EQ(ReadAll(dir_ / "input"),
              "{\"text\":\"Hi \\u003cyou\\u003e \\u0026 "
              "me\",\"to\":\"+15551234567\"}");
    std::string input = ReadAll(dir_ / "input-path");
    input.pop_back();
    EXPECT_EQ(ReadAll(dir_ / "args"),
              "run\nZarnik Send\n--input-path\n" + input + "\n");
    EXPECT_EQ(
        std::filesystem::path(input).parent_path().filename().string().rfind(
            "zarnik-send-", 0),
        0u);
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(input).parent_path()))
        << "the temporary folder stays";
  }
}

TEST_F(ShortcutsTest, AHangingShortcutIsKilledAtItsLimit) {
  // The sleep is a child of the script's shell and holds its output open, so ending within 5
  // seconds shows that Send does not wait the full 30 for that output to close.
  Shortcuts s{fake("", 0, "sleep 30\n")};
  const auto start = std::chrono::steady_clock::now();
  Result<void> r =
      s.Send(Context::Background().WithTimeout(std::chrono::milliseconds(300)),
             "+15551234567", "x");
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.Error().Message(), "signal: killed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ShortcutsTest, OfferAndOpenApp) {
  const std::string open = fake("", 0);
  ASSERT_TRUE(Offer(ctx_, open).Ok());
  // The first argument is a path, not run, so the fake copies nothing and args holds that one
  // path.
  std::string file = ReadAll(dir_ / "args");
  file.pop_back();
  EXPECT_EQ(std::filesystem::path(file).filename(), "Zarnik Send.shortcut");
  // The file can still be read after Offer has returned.
  EXPECT_EQ(ReadAll(file), std::string(kSignedShortcut));
  // Equality alone would also hold for empty bytes.
  EXPECT_GT(kSignedShortcut.size(), 1000u);
  ASSERT_TRUE(OpenApp(ctx_, open).Ok());
  EXPECT_EQ(ReadAll(dir_ / "args"), "-a\nShortcuts\n");
  const std::string failing = fake(" no display \n", 1);
  EXPECT_EQ(OpenApp(ctx_, failing).Error().Message(),
            "could not open the Shortcuts app with " + failing +
                ": exit status 1: no display");
  EXPECT_EQ(Offer(ctx_, failing).Error().Message(),
            "could not open the shortcut with " + failing +
                ": exit status 1: no display");
}

TEST(AttemptTest, HashLengthAndTime) {
  // 09:30:15 at two hours ahead of UTC is 07:30:15Z, and 123,900 microseconds are cut to .123, not
  // rounded to .124.
  absl::TimeZone plus2 = absl::FixedTimeZone(2 * 3600);
  const absl::Time at =
      absl::FromCivil(absl::CivilSecond(2026, 3, 7, 9, 30, 15), plus2) +
      absl::Microseconds(123900);
  Attempt a = NewAttempt(at, "+15551234567", "15551234567@s.whatsapp.net",
                         "h\u00e9llo");
  EXPECT_EQ(a.text_length, 5);
  // The hash of the six UTF-8 bytes.
  EXPECT_EQ(a.text_sha256,
            "3c48591d8d098a4538f5e013dfcf406e948eac4d3277b10bf614e295d6068179");
  Attempt empty = NewAttempt(at, "", "", "");
  EXPECT_EQ(empty.text_length, 0);
  EXPECT_EQ(empty.text_sha256,
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  a.outcome = "sent";
  a.landed_in = "15551234567@s.whatsapp.net";
  EXPECT_EQ(
      AttemptJson(a),
      "{\"at\":\"2026-03-07T07:30:15.123Z\",\"number\":\"+15551234567\","
      "\"expected_chat\":\"15551234567@s.whatsapp.net\",\"text_sha256\":\"" +
          a.text_sha256 +
          "\",\"text_length\":5,\"outcome\":\"sent\",\"landed_in\":"
          "\"15551234567@s.whatsapp.net\"}");
  a.at = absl::FromUnixMillis(1700000000120);
  // Trailing zeros of the fraction are dropped: 120 milliseconds print as .12, and a whole second
  // prints no fraction.
  EXPECT_EQ(AttemptJson(a).substr(0, 33),
            "{\"at\":\"2023-11-14T22:13:20.12Z\",\"");
  a.at = absl::FromUnixSeconds(1700000000);
  EXPECT_EQ(AttemptJson(a).substr(0, 30),
            "{\"at\":\"2023-11-14T22:13:20Z\",\"");
  // Both strings are escaped the same way: the stray byte 0xff becomes U+FFFD, and U+2028 is
  // written as an escape.
  EXPECT_EQ(MessageJson("+1\u2028", "a\xff"),
            "{\"text\":\"a\\ufffd\",\"to\":\"+1\\u2028\"}");
}

TEST(RecordTest, AppendsOneLinePerAttemptWithPrivateModes) {
  TempDir dir;
  // None of these folders exists yet, so Record has to make the whole path.
  const std::string state = dir / "a/b/state";
  Attempt a = NewAttempt(absl::FromUnixSeconds(1700000000), "+1",
                         "1@s.whatsapp.net", "x");
  a.outcome = "started";
  ASSERT_TRUE(Record(state, a).Ok());
  a.outcome = "sent";
  ASSERT_TRUE(Record(state, a).Ok());
  const std::string text = ReadAll(state + "/sends.jsonl");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_NE(text.find("\"outcome\":\"started\""), std::string::npos);
  EXPECT_LT(text.find("started"), text.find("\"sent\""));
  struct stat st {};
  ASSERT_EQ(stat((state + "/sends.jsonl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(state.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A regular file in the middle of the path cannot serve as a folder, so Record must report
  // failure.
  WriteAll(dir / "file", "x");
  EXPECT_FALSE(Record(dir / "file/state", a).Ok());
}

}  // namespace
}  // namespace zk::send_whatsapp_on_this_computer
