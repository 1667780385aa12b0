// The search fold written a second way, for tests: ICU's C++ classes, the
// marks named by a property pattern, nothing shared with the program's own
// fold and no shortcut for ASCII.
#pragma once

#include <string>
#include <string_view>

namespace zk::testing {

std::string ReferenceFold(std::string_view s);

}  // namespace zk::testing
