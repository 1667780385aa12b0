/*
 * Checks the exit status and the exact text of outcomes made by each factory, using one table of
 * rows. All rows are printed with the same program name and command text, so the prefix of a line
 * shows which of the two a form uses.
 */
#include "apps/desktop/command-line/outcome.h"

#include "gtest/gtest.h"

namespace zk::desktop {
namespace {

// Each form prints as the program's messages always read, notes before the
// problem and what is left to do after it.
TEST(OutcomeTest, EachFormPrintsOnce) {
  const Error e = Error::New("the store is busy");
  struct Case {
    const char* name;
    Outcome outcome;
    int status;
    std::string text;
  };
  // Note and Then return a reference to the temporary outcome, and the row copies it before the
  // temporary ends. Configuration problems exit with 2, as refusals do, and the setup line appears
  // only when asked for. The "as is" text has its own final newline because none is added.
  const Case cases[] = {
      {"done", Outcome::Done(), 0, ""},
      {"done, a failed check", Outcome::Done(kExitFailed), 1, ""},
      {"refused", Outcome::Refused("takes one word"), 2,
       "zk set format: takes one word\nSee: zk help\n"},
      {"failed", Outcome::Failed(e), 1, "zk set format: the store is busy\n"},
      {"interrupted", Outcome::Failed(e, kExitInterrupted), 130,
       "zk set format: the store is busy\n"},
      {"the program's", Outcome::ProgramFailed(e), 1,
       "zk: the store is busy\n"},
      {"configuration", Outcome::Configuration(e, false), 2,
       "zk: configuration:\nthe store is busy\n"},
      {"configuration, with setup", Outcome::Configuration(e, true), 2,
       "zk: configuration:\nthe store is busy\nIf you have not yet, run: zk "
       "setup\n"},
      {"as is", Outcome::AsIs("Two lines\nof text\n"), 1,
       "Two lines\nof text\n"},
      {"notes around",
       Outcome::Failed(e).Note("first").Note("second").Then("after"), 1,
       "zk set format: first\nzk set format: second\nzk set format: the "
       "store is busy\nzk set format: after\n"},
      {"a note when done", Outcome::Done().Note("also"), 0,
       "zk set format: also\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.outcome.Status(), c.status);
    EXPECT_EQ(c.outcome.Text("zk", "zk set format"), c.text);
  }
}

}  // namespace
}  // namespace zk::desktop
