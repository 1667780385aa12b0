// The name the program was called by, set once at start before dispatch,
// and the exit statuses of every command.
#pragma once

#include <string>
#include <string_view>

namespace zk::desktop {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// The shell's status for a run ended by Ctrl-C (128 + SIGINT).
inline constexpr int kExitInterrupted = 130;

// The called-as name for the path the program was started by.
std::string NameCalledBy(std::string_view path);
// The text with every "zarnik " replaced by the called-as name and a space.
std::string InTheNameCalled(std::string_view text, std::string_view name);
// The program's name in a command line as typed ("zk" in "zk wp read"): its
// first word.
std::string_view NameIn(std::string_view command);

}  // namespace zk::desktop
