// wp doctor: one line per check, in a fixed order, and exit 1 when any
// check failed.
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/flows/doctor.h"

namespace zk::desktop {

DoctorLimits doctorLimits(const Env& env) {
  return DoctorLimits{env.name, env.clock(), env.store_check_timeout,
                      env.list_timeout, env.health_timeout};
}

Outcome whatsAppDoctor(const Call& c) {
  const std::vector<Finding> findings =
      doctorChecks(c.lookup, doctorLimits(c.env));
  c.out << findingLines(findings);
  c.out.flush();
  return Outcome::Done(anyFailed(findings) ? kExitFailed : kExitOk);
}

}  // namespace zk::desktop
