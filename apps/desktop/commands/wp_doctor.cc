// wp doctor: one line per check, in a fixed order, and exit 1 when any
// check failed.
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/flows/doctor.h"

namespace zk::desktop {

DoctorLimits DoctorLimitsFrom(const Env& env) {
  return DoctorLimits{env.name, env.clock(), env.store_check_timeout,
                      env.list_timeout, env.health_timeout};
}

Outcome WhatsAppDoctor(const Call& c) {
  const std::vector<Finding> findings =
      DoctorChecks(c.lookup, DoctorLimitsFrom(c.env));
  c.out << FindingLines(findings);
  c.out.flush();
  return Outcome::Done(AnyFailed(findings) ? kExitFailed : kExitOk);
}

}  // namespace zk::desktop
