// Running the program's commands in this process, as its tests do: the
// words, settings as if set in the environment, and an Env of the test's
// own (its `name` is the name the program was called by).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "apps/desktop/command-line/env.h"
#include "apps/desktop/settings/sources.h"
#include "tests/support/support.h"

namespace zk::testing {

// Settings looked up in `vars`, each as if set in the environment; the map
// is read at each look-up, so a test may change it between runs.
settings::Lookup LookupIn(const std::map<std::string, std::string>& vars);

// Runs the command line `words` as the program would, with the two streams
// captured.
Ran RunCommand(const std::vector<std::string>& words,
               const std::map<std::string, std::string>& vars,
               const desktop::Env& env);

}  // namespace zk::testing
