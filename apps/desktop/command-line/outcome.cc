/*
 * Builds an outcome's text for standard error: notes first, then the problem in the form chosen
 * when the outcome was made, then the lines on what is left to do.
 */
#include "apps/desktop/command-line/outcome.h"

#include "absl/strings/str_cat.h"

namespace zk::desktop {

std::string Outcome::Text(std::string_view name_view,
                          std::string_view command_view) const {
  const std::string name(name_view);
  const std::string command(command_view);
  std::string text;
  for (const std::string& n : notes_)
    absl::StrAppend(&text, command, ": ", n, "\n");
  switch (form_) {
    // Notes and later lines are still printed when there is no problem.
    case Form::kNone:
      break;
    case Form::kCommand:
      absl::StrAppend(&text, command, ": ", message_, "\n");
      break;
    case Form::kProgram:
      absl::StrAppend(&text, name, ": ", message_, "\n");
      break;
    case Form::kRefusal:
      // The problem is told under the command's text, but the help line uses the program's name
      // alone.
      absl::StrAppend(&text, command, ": ", message_, "\nSee: ", name,
                      " help\n");
      break;
    case Form::kConfiguration:
      absl::StrAppend(&text, name, ": configuration:\n", message_, "\n");
      if (setup_hint_) {
        absl::StrAppend(&text, "If you have not yet, run: ", name, " setup\n");
      }
      break;
    case Form::kAsIs:
      // No newline is added, so the message must bring its own.
      absl::StrAppend(&text, message_);
      break;
  }
  for (const std::string& a : after_)
    absl::StrAppend(&text, command, ": ", a, "\n");
  return text;
}

}  // namespace zk::desktop
