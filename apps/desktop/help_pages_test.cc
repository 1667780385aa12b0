// Every row of the command table answers a help flag with its own page, and
// an option it does not know with the one refusal format: the cases are
// made from the table itself, so a new command is tested when it is added.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "apps/desktop/cli.h"
#include "apps/desktop/command-line/outcome.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/settings/sources.h"
#include "common/text.h"
#include "tests/support/commands.h"
#include "tests/support/support.h"

namespace zk::desktop {
namespace {

std::vector<std::string> wordsOf(std::string_view command) {
  std::vector<std::string> words;
  while (!command.empty()) {
    const std::size_t space = command.find(' ');
    words.emplace_back(command.substr(0, space));
    if (space == std::string_view::npos) break;
    command.remove_prefix(space + 1);
  }
  return words;
}

// The page as written down (for the name "zarnik"), in tests/testdata/help.
// ZK_WRITE_GOLDEN=1 writes the pages the program prints there instead.
std::string golden(std::string_view command, const std::string& page) {
  std::string file(command);
  for (char& c : file) c = c == ' ' ? '-' : c;
  const std::string path =
      std::string(ZK_SOURCE_DIR) + "/tests/testdata/help/" + file + ".txt";
  if (const char* w = std::getenv("ZK_WRITE_GOLDEN"); w && *w == '1') {
    std::ofstream(path, std::ios::binary) << page;
  }
  return zk::testing::ReadAll(path);
}

TEST(HelpPagesTest, EveryCommandAnswersHelpWithItsOwnPage) {
  zk::testing::TempDir home;
  const std::map<std::string, std::string> vars = {{"HOME", home.Path()}};
  for (const Command& c : Commands()) {
    SCOPED_TRACE(std::string(c.words));
    for (const char* name : {"zarnik", "zk"}) {
      Env env;
      env.name = name;
      for (const char* flag : {"--help", "-h", "-help"}) {
        std::vector<std::string> words = wordsOf(c.words);
        words.emplace_back(flag);
        zk::testing::Ran r = zk::testing::RunCommand(words, vars, env);
        EXPECT_EQ(r.status, 0) << flag << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(
            r.out.rfind(
                "Usage: " + std::string(name) + " " + std::string(c.words), 0),
            0u)
            << r.out;
        EXPECT_EQ(r.out, CommandPage(c, name));
      }
      // After the words and options too, as the rest of a line typed.
      std::vector<std::string> late = wordsOf(c.words);
      late.insert(late.end(), {"something", "--help"});
      EXPECT_EQ(zk::testing::RunCommand(late, vars, env).out,
                CommandPage(c, name));
    }
    EXPECT_EQ(CommandPage(c, "zarnik"),
              golden(c.words, CommandPage(c, "zarnik")));
  }
}

TEST(HelpPagesTest, AnUnknownOptionIsRefusedInTheOneFormat) {
  zk::testing::TempDir home;
  const std::map<std::string, std::string> vars = {{"HOME", home.Path()}};
  Env env;
  env.name = "zk";
  for (const Command& c : Commands()) {
    SCOPED_TRACE(std::string(c.words));
    std::vector<std::string> words = wordsOf(c.words);
    words.emplace_back("--no-such-option");
    zk::testing::Ran r = zk::testing::RunCommand(words, vars, env);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("zk " + std::string(c.words) + ": ", 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with("\nSee: zk help\n")) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Each row's words rule refuses before its handler runs (nothing is
// loaded, nothing printed on standard output), in the row's own words.
TEST(CommandRowsTest, WordsRulesRefuseInTheRowsWords) {
  zk::testing::TempDir home;
  const std::map<std::string, std::string> vars = {{"HOME", home.Path()}};
  Env env;
  env.name = "zk";
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const Case cases[] = {
      {{"version", "x"}, "zk version: does not take words, got \"x\""},
      {{"wp", "doctor", "--x"},
       "zk wp doctor: does not take words or options, got \"--x\""},
      {{"setup", "a", "--store", "b"},
       "zk setup: does not take words, got \"a --store b\""},
      {{"set", "format"},
       "zk set format: needs one of text, table, csv or json"},
      {{"set", "format", "csv", "json"},
       "zk set format: takes one word, got \"csv json\""},
      {{"wp", "send"},
       "zk wp send: needs the chat and the text, such as: zk wp send dana "
       "\"See you at ten\""},
      {{"wp", "send", "dana", "--dry-run"},
       "zk wp send: needs the text to send after the chat, in quotes, such "
       "as \"See you at ten\""},
      {{"wp", "send", "a", "b", "c"},
       "zk wp send: takes two words, the chat and the text, got 3; put a "
       "name or a text with spaces in quotes"},
      {{"wp", "search", "--limit", "3"},
       "zk wp search: needs the words to search for"},
      {{"wp", "waiting", "x"}, "zk wp waiting: does not take words, got \"x\""},
      {{"help", "a", "b"}, "zk help: the only topic is settings, got \"a b\""},
      // The words are refused before the values: a bad --limit waits.
      {{"wp", "new", "x", "--limit", "0"},
       "zk wp new: does not take words, got \"x\""},
      {{"wp", "new", "--limit", "0"},
       "zk wp new: --limit must be a whole number above 0, got \"0\""},
      // The rows' checks run in their order: --limit before --within.
      {{"wp", "waiting", "--within", "soon", "--limit", "x"},
       "zk wp waiting: --limit must be a whole number above 0, got \"x\""},
      {{"wp", "waiting", "--csv", "--json"},
       "zk wp waiting: choose one format, not both --csv and --json"},
      {{"wp", "waiting", "--format", "xml"},
       "zk wp waiting: --format must be text, table, csv or json, got "
       "\"xml\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(JoinWords(c.words));
    zk::testing::Ran r = zk::testing::RunCommand(c.words, vars, env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err + "\nSee: zk help\n");
    EXPECT_EQ(r.out, "");
  }
}

// A handler's lookup answers the settings its row names; any other is a
// fault of the row, which a test build stops at.
TEST(CommandRowsTest, AHandlerReadsOnlyTheSettingsItsRowNames) {
  constexpr const settings::Setting* kReadsServer[] = {&settings::kServer};
  const auto reads_server = [](const Call& c) {
    return c.lookup(settings::kServer.name).value == "http://x"
               ? Outcome::Done()
               : Outcome::Failed("not read");
  };
  const settings::Lookup lookup = [](const std::string& name) {
    return settings::Value{.value = "http://x", .found = !name.empty()};
  };
  Env env;
  env.name = "zk";
  std::ostringstream out, err;
  const Command named{.words = "x",
                      .handler = reads_server,
                      .options_at = OptionsAt::kNone,
                      .reads = kReadsServer};
  EXPECT_EQ(Dispatch(named, {}, lookup, out, err, env).Status(), kExitOk);
  const Command unnamed{
      .words = "x", .handler = reads_server, .options_at = OptionsAt::kNone};
  EXPECT_DEBUG_DEATH(Dispatch(unnamed, {}, lookup, out, err, env),
                     "x reads ZARNIK_SERVER, which its command row does not "
                     "name");
}

// The families answer with their commands; the main page stays the main
// page.
TEST(HelpPagesTest, FamiliesAndTheMainPage) {
  zk::testing::TempDir home;
  const std::map<std::string, std::string> vars = {{"HOME", home.Path()}};
  Env env;
  env.name = "zk";
  zk::testing::Ran r = zk::testing::RunCommand({"set", "--help"}, vars, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Commands of zk set:\n"
            "  zk set format text|table|csv|json   the format the listing "
            "commands print in\n"
            "  zk set download ADDRESS             where update looks for new "
            "versions\n\n"
            "Each command's own page: zk set COMMAND --help\n");
  r = zk::testing::RunCommand({"demo", "-h"}, vars, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("zk demo send"), std::string::npos);
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"wp", "--help"}, {"help"}}) {
    r = zk::testing::RunCommand(words, vars, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Zarnik reads", 0), 0u);
  }
  // After "--" a help flag is a word like any other.
  r = zk::testing::RunCommand({"version", "--", "--help"}, vars, env);
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace zk::desktop
