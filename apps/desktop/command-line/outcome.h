// What a command's handler returns: work done (with the exit status its
// output stands for), or a problem the command line prints once, in one of
// the program's few forms. Handlers never print their errors; `run` does.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/command-line/program.h"
#include "common/error.h"

namespace zk::desktop {

class Outcome {
 public:
  // Done; `status` is exitOK unless the output itself tells of a failure
  // (a doctor's report with a failed check).
  static Outcome Done(int status = kExitOk) {
    return Outcome(status, Form::kNone, "");
  }
  // A command line refused: exitUsage.
  static Outcome Refused(std::string problem) {
    return Outcome(kExitUsage, Form::kRefusal, std::move(problem));
  }
  static Outcome Failed(const Error& e, int status = kExitFailed) {
    return Outcome(status, Form::kCommand, e.Message());
  }
  static Outcome Failed(std::string message, int status = kExitFailed) {
    return Outcome(status, Form::kCommand, std::move(message));
  }
  static Outcome ProgramFailed(const Error& e, int status = kExitFailed) {
    return Outcome(status, Form::kProgram, e.Message());
  }
  // The settings' problems, one per line; `setup_hint` adds the line that
  // sends a newcomer to setup. exitUsage.
  static Outcome Configuration(const Error& problems, bool setup_hint) {
    Outcome o(kExitUsage, Form::kConfiguration, problems.Message());
    o.setup_hint_ = setup_hint;
    return o;
  }
  static Outcome AsIs(std::string text, int status = kExitFailed) {
    return Outcome(status, Form::kAsIs, std::move(text));
  }

  // A line for the person on standard error, "<command>: <note>", written
  // before the problem: what the command did that they should know.
  Outcome& Note(std::string note) {
    notes_.push_back(std::move(note));
    return *this;
  }

  // A line "<command>: <line>" written after the problem: what is left to
  // do about it.
  Outcome& Then(std::string line) {
    after_.push_back(std::move(line));
    return *this;
  }

  int Status() const { return status_; }

  // The text `run` writes on standard error for it.
  std::string Text(std::string_view name, std::string_view command) const;

 private:
  // How the problem is printed, with `name` the called-as name and
  // `command` the command text ("zk wp send"):
  enum class Form {
    kNone,           // nothing to print
    kCommand,        // "<command>: <message>\n"
    kProgram,        // "<name>: <message>\n", where the program speaks
    kRefusal,        // "<command>: <message>\nSee: <name> help\n"
    kConfiguration,  // "<name>: configuration:\n<problems>\n", maybe a hint
    kAsIs,           // the message as it stands: a text written for it
  };

  Outcome(int status, Form form, std::string message)
      : status_(status), form_(form), message_(std::move(message)) {}

  int status_;
  Form form_;
  std::string message_;
  std::vector<std::string> notes_;
  std::vector<std::string> after_;
  bool setup_hint_ = false;
};

}  // namespace zk::desktop
