// The command line: the table of commands, and `run`, which dispatches the
// command words to their handlers and returns the exit status.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/commands/commands.h"
#include "apps/desktop/env.h"
#include "apps/desktop/settings/sources.h"

namespace zk::desktop {

int run(const std::vector<std::string>& words, const settings::Lookup& lookup,
        std::ostream& out, std::ostream& err, const Env& env);

// Every command, in the order the help lists them: its words, the options
// it takes, its handler, and the values its first word takes. Dispatch, the
// shell completions and the manual page all read this one table.
struct Command {
  std::string_view words;
  void (*options)(OptionSet& set, std::string_view command) = nullptr;
  int (*handler)(const Call& call) = nullptr;
  // The values its first word takes, for completion (set format's formats).
  std::span<const std::string_view> values = {};
};
std::span<const Command> Commands();

}  // namespace zk::desktop
