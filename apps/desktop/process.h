// Process-wide values: set once at start, before dispatch, and only read
// afterwards. Those that do something are function values, so tests can
// replace the clock, the terminal and the program's own path.
#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <string>

#include "absl/time/time.h"
#include "common/error.h"
#include "platform/platform.h"

namespace zk::desktop {

inline constexpr const char* version = "0.2.13";

inline constexpr int exitOK = 0;
inline constexpr int exitFailed = 1;
inline constexpr int exitUsage = 2;
// The shell's status for a run ended by Ctrl-C (128 + SIGINT).
inline constexpr int exitInterrupted = 130;

// "zk" when started under that file name, else "zarnik".
extern std::string calledAs;

// Makes `dir` (0700) and locks it for this run, waiting at most `wait` for
// another wp sync or demo send that holds it; the error says that another
// run holds it and for how long this one waited.
Result<platform::FolderLock> lockForRun(const std::string& dir,
                                        std::chrono::milliseconds wait);

// The called-as name for the path the program was started by.
std::string nameCalledBy(std::string_view path);
// The text with every "zarnik " replaced by the called-as name and a space.
std::string inTheNameCalled(std::string_view text);

}  // namespace zk::desktop
