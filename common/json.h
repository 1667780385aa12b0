// JSON string escaping in the exact forms the program's files and outputs
// use: written by hand because the forms are fixed (U+2028 and U+2029 always
// escaped, invalid UTF-8 as \ufffd, and "<", ">", "&" escaped only where a
// format asks for it).
#pragma once

#include <string>
#include <string_view>

namespace zk {

// The text as a quoted JSON string. `escape_html` writes "<", ">" and "&"
// as \u003c, \u003e and \u0026.
std::string JSONString(std::string_view s, bool escape_html);

}  // namespace zk
