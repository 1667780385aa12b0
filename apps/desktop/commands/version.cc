// version: which version this is.
#include "apps/desktop/command-line/version.h"

#include "absl/strings/str_cat.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/output/tables.h"

namespace zk::desktop {

Outcome VersionCommand(const Call& c) {
  // A failed write fails the command. The "zarnik " prefix is the one installedVersion in the
  // update command takes off.
  if (Result<void> w = WriteOut(c.out, absl::StrCat("zarnik ", version, "\n"));
      !w.Ok()) {
    return Outcome::Failed(w.Error());
  }
  return Outcome::Done();
}

}  // namespace zk::desktop
