// The limit of the health request to the server (replaceable for tests).
#pragma once

#include <chrono>

namespace zk::desktop {

extern std::chrono::milliseconds healthTimeout;

}  // namespace zk::desktop
