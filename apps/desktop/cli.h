// The command line: the table of commands, and `run`, which dispatches the
// command words to their handlers and returns the exit status.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/command-line/env.h"
#include "apps/desktop/commands/commands.h"
#include "apps/desktop/settings/sources.h"

namespace zk::desktop {

int Run(const std::vector<std::string>& words, const settings::Lookup& lookup,
        std::ostream& out, std::ostream& err, const Env& env);

// Runs one row with the words after its command words: parses them by the
// row, refuses what the row refuses, and runs its handler with a lookup of
// the settings the row names.
Outcome Dispatch(const Command& row, const std::vector<std::string>& rest,
                 const settings::Lookup& lookup, std::ostream& out,
                 std::ostream& err, const Env& env);

// Every command, in the table's order: the other commands, then the
// listing commands.
std::span<const Command> Commands();
// The main help (with "zarnik " as the name): its lists of commands are made
// from the table, and the defaults it names from the options' rows.
std::string MainHelp();
// help settings: the commands that take a server or a store, each with its
// options, then every setting.
std::string SettingsHelp();
// A command's own page, made from its row, as `name` (the name the program
// was called by) shows it: how to call it, what it does, each option with
// its default, the settings it reads, and an example. Every command answers -h,
// -help and --help with it.
std::string CommandPage(const Command& c, std::string_view name);

}  // namespace zk::desktop
