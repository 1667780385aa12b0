// Commands whose handlers are not part of this build yet. Each says so and
// fails, rather than pretending to work.
#include <iostream>

#include "apps/desktop/cli.h"
#include "apps/desktop/process.h"

namespace zk::desktop {

int notYet(std::ostream& err, const std::string& command) {
  err << calledAs << " " << command << ": not in this build yet\n";
  err.flush();
  return exitFailed;
}

int demoSend(const std::vector<std::string>&, const settings::Lookup&,
             std::ostream&, std::ostream& err) {
  return notYet(err, "demo send");
}

}  // namespace zk::desktop
