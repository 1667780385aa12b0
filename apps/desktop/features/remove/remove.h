// Taking the program off the Mac: the guarded removal of the program's own
// settings folder, and the fixed removal script (run through sudo) for the
// installed files and the installer's package records, with its report.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zk::remove {

// What the removal script handles, in its order.
inline constexpr std::string_view kTargets[] = {
    "/usr/local/share/zarnik", "com.quendrovik.zarnik", "zarnik.desktop",
    "/usr/local/bin/zk", "/usr/local/bin/zarnik"};
// The removal script, run by /bin/sh -c.
extern const char* const kRemovalScript;

// Target -> "removed", "absent", "forgot" or "unknown".
using Done = std::map<std::string, std::string>;

// The targets without an entry, in the order of Targets.
std::vector<std::string> NotReached(const Done& done);
// The report lines of the script's output.
Done ParseReport(std::string_view output);

// Runs the removal script through the remove command, with the terminal as
// standard input; gives what it reported and how it ended.
std::pair<Done, Result<void>> Installed(const std::string& remove_command);

// Removes the program's own folder, after checking that it is one: an
// absolute, clean path whose last element is "Zarnik", not directly under
// the root. False when it was not there.
Result<bool> OwnFolder(const std::string& dir);

}  // namespace zk::remove
