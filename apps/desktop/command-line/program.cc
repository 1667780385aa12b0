/*
 * Chooses which of two names the program goes by from the path it was started with, and puts that
 * name into text written with "zarnik ".
 */
#include "apps/desktop/command-line/program.h"

#include <iostream>

namespace zk::desktop {

std::string NameCalledBy(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Another file name, say "/opt/zk-old", still gives "zarnik".
  return base == "zk" ? "zk" : "zarnik";
}

std::string_view NameIn(std::string_view command) {
  // Without a space, find gives npos and substr keeps the whole command.
  return command.substr(0, command.find(' '));
}

std::string InTheNameCalled(std::string_view text, std::string_view name) {
  std::string out;
  out.reserve(text.size());
  constexpr std::string_view kWord = "zarnik ";
  std::size_t at = 0;
  for (;;) {
    // The space in kWord is part of the match, so "zarnik-demo" stays as it is.
    const std::size_t hit = text.find(kWord, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out += name;
    out += ' ';
    at = hit + kWord.size();
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace zk::desktop
