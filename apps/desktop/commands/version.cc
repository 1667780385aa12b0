// version: which version this is.
#include "apps/desktop/command-line/version.h"

#include "absl/strings/str_cat.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/output/tables.h"

namespace zk::desktop {

Outcome versionCommand(const Call& c) {
  if (Result<void> w = writeOut(c.out, absl::StrCat("zarnik ", version, "\n"));
      !w.ok()) {
    return Outcome::Failed(w.error());
  }
  return Outcome::Done();
}

}  // namespace zk::desktop
