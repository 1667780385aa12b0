/*
 * Lets a test run a command line in its own process, with settings taken from a map and the status
 * and both outputs handed back as one value.
 */
#include "tests/support/commands.h"

#include <sstream>

#include "apps/desktop/cli.h"

namespace zk::testing {

settings::Lookup LookupIn(const std::map<std::string, std::string>& vars) {
  // Keeps a reference, so `vars` must outlive the returned look-up. A name mapped to empty text
  // still counts as set.
  return [&vars](const std::string& name) -> settings::Value {
    auto it = vars.find(name);
    if (it == vars.end()) return {};
    return {it->second, true};
  };
}

Ran RunCommand(const std::vector<std::string>& words,
               const std::map<std::string, std::string>& vars,
               const desktop::Env& env) {
  std::ostringstream out, err;
  const int status = desktop::Run(words, LookupIn(vars), out, err, env);
  return {status, out.str(), err.str()};
}

}  // namespace zk::testing
