// The shell completions and the manual page made at build time: each
// installed shell's completion function, driven as the shell would drive
// it, offers what the program accepts; the manual page passes the linters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "tests/support/support.h"

namespace zk::testing {
namespace {

// Checks what the build and its install step produce: completions for three shells, the installed
// files and the manual page. The three completion tests go through the same table; each has its
// shell load the script found with built(), prints the offers, and compares them with the table
// after sorted() has evened them out. Tests that need an outside tool ask installed() first and
// skip when it is absent.
std::string built(const std::string& name) {
  return std::string(ZK_BINARY_DIR) + "/" + name;
}

// Looks in three fixed folders and not in PATH, and counts only a file that may be executed.
bool installed(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

// A line typed so far, the cursor at its end, and what completion offers.
struct Case {
  std::vector<std::string> typed;  // the last word is the one completed
  std::string want;                // the offers, sorted, one space apart
};

// An empty last word asks for everything that fits at that place. Empty offers are also a result
// to check: --limit takes a number, which cannot be suggested. "new" must offer both itself and
// new-customers.
const Case kCases[] = {
    {{"zk", "wp", "wa"}, "waiting"},
    {{"zarnik", "wp", "new"}, "new new-customers"},
    {{"zk", "wp", "read", "--"},
     "--csv --format --json --limit --table --text"},
    {{"zk", "wp", "search", "--chat", "Dana", "--l"}, "--limit"},
    {{"zk", "wp", "waiting", "--format", ""}, "csv json table text"},
    {{"zk", "wp", "calls", "--m"}, "--missed"},
    {{"zk", "set", "format", ""}, "csv json table text"},
    {{"zk", "set", ""}, "download format"},
    {{"zk", "wp", "send", "--"}, "--dry-run --new"},
    {{"zk", "s"}, "set setup"},
    {{"zk", "wp", "read", "--limit", ""}, ""},
};

std::string sorted(const std::string& lines) {
  std::vector<std::string> offers;
  // Bash's printf prints one blank line even when there are no offers; skipping empty lines keeps
  // that from counting as an offer.
  for (absl::string_view l : absl::StrSplit(lines, '\n', absl::SkipEmpty())) {
    // Without a tab, find returns npos and substr keeps the whole line, so the same code serves
    // the other shells.
    offers.emplace_back(l.substr(0, l.find('\t')));  // fish adds descriptions
  }
  std::sort(offers.begin(), offers.end());
  return absl::StrJoin(offers, " ");
}

// The quotes keep an empty last word as '' and so as an array entry of its own. A word containing
// a single quote would break the script.
std::string quoted(const std::vector<std::string>& words) {
  std::vector<std::string> q;
  for (const std::string& w : words) q.push_back("'" + w + "'");
  return absl::StrJoin(q, " ");
}

TEST(CompletionTest, Bash) {
  if (!installed("bash")) GTEST_SKIP() << "bash is not installed";
  for (const Case& c : kCases) {
    SCOPED_TRACE(absl::StrJoin(c.typed, " "));
    // Sets the variables bash would fill in, calls the function and prints its answer. {"zk",
    // "wp", "wa"} gives COMP_CWORD=2, since bash counts words from zero.
    const std::string script =
        "source '" + built("completions/zarnik.bash") + "'\nCOMP_WORDS=(" +
        quoted(c.typed) +
        ")\nCOMP_CWORD=" + std::to_string(c.typed.size() - 1) +
        "\n_zarnik\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    Ran r = RunProgramAt("/bin/bash", {"--norc", "-c", script}, {});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sorted(r.out), c.want);
  }
}

TEST(CompletionTest, Zsh) {
  if (!installed("zsh")) GTEST_SKIP() << "zsh is not installed";
  for (const Case& c : kCases) {
    SCOPED_TRACE(absl::StrJoin(c.typed, " "));
    // Outside the completion system compadd is a plain function that prints
    // what it is given; zsh hands the line over in words and CURRENT.
    const std::string script =
        "compadd() { shift; print -l -- \"$@\" | grep -- \"^$PREFIX\"; }\n"
        "words=(" +
        quoted(c.typed) + ")\nCURRENT=" + std::to_string(c.typed.size()) +
        "\nPREFIX=" + "'" + c.typed.back() + "'\nsource '" +
        built("completions/_zarnik") + "'\n";
    Ran r = RunProgramAt("/usr/bin/zsh", {"-f", "-c", script}, {});
    // The status is not checked: grep in the script returns 1 when nothing matches, which is the
    // right outcome for a case without offers.
    EXPECT_EQ(sorted(r.out), c.want) << r.err;
  }
}

TEST(CompletionTest, Fish) {
  if (!installed("fish")) GTEST_SKIP() << "fish is not installed";
  for (const Case& c : kCases) {
    SCOPED_TRACE(absl::StrJoin(c.typed, " "));
    // An empty last word leaves a space at the end, as in "zk set ", which tells fish that a new
    // word begins.
    const std::string line = absl::StrJoin(c.typed, " ");
    // The home folder does not exist, so no user's own fish files can add offers.
    Ran r = RunProgramAt("/usr/bin/fish",
                         {"--no-config", "-c",
                          "source '" + built("completions/zarnik.fish") +
                              "'; complete -C '" + line + "'"},
                         {{"HOME", "/nonexistent"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sorted(r.out), c.want);
  }
}

TEST(InstallTest, PutsEverythingUnderThePrefix) {
  TempDir dir;
  const std::string prefix = dir / "prefix";
  Ran r = RunProgramAt(ZK_CMAKE,
                       {"--install", ZK_BINARY_DIR, "--prefix", prefix}, {});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Bash and fish get a completion file for each name, and so does the manual, while zsh has a
  // single file.
  for (const char* file :
       {"bin/zarnik", "bin/zk", "share/man/man1/zarnik.1",
        "share/man/man1/zk.1", "share/bash-completion/completions/zarnik",
        "share/bash-completion/completions/zk",
        "share/zsh/site-functions/_zarnik",
        "share/fish/vendor_completions.d/zarnik.fish",
        "share/fish/vendor_completions.d/zk.fish"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(access((prefix + "/" + file).c_str(), R_OK), 0);
  }
  // Starts the copy under the prefix, which shows that the installed program runs and is not
  // merely present.
  Ran zk = RunProgramAt(prefix + "/bin/zk", {"version"}, {});
  EXPECT_EQ(zk.out.rfind("zarnik ", 0), 0u);
  EXPECT_EQ(zk.status, 0);
}

TEST(ManualPageTest, PassesTheLinters) {
  const std::string page = built("man/zarnik.1");
  const std::string text = ReadAll(page);
  EXPECT_NE(text.find(".SS zarnik wp read"), std::string::npos);
  EXPECT_NE(text.find("ZARNIK_OUTBOX_KEY"), std::string::npos);
  // Becomes true once either tool has run. The skip at the end is only for a machine with neither,
  // so one tool is enough for a result.
  bool linted = false;
  if (installed("mandoc")) {
    // -W warning makes mandoc return a failure for warnings too, so the status alone is enough
    // here.
    Ran r =
        RunProgramAt("/usr/bin/mandoc", {"-Tlint", "-W", "warning", page}, {});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    linted = true;
  }
  if (installed("groff")) {
    // -z discards the formatted page and -ww turns on all warnings. Those do not change groff's
    // status, so the error text must be empty as well.
    Ran r = RunProgramAt("/usr/bin/groff", {"-man", "-ww", "-z", page}, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    linted = true;
  }
  if (!linted) GTEST_SKIP() << "neither mandoc nor groff is installed";
}

}  // namespace
}  // namespace zk::testing
