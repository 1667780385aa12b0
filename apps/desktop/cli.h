// The command line: the help texts, and `run`, which dispatches the command
// words to their handlers and returns the exit status.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/settings/sources.h"

namespace zk::desktop {

int run(const std::vector<std::string>& words, const settings::Lookup& lookup,
        std::ostream& out, std::ostream& err);

// The handlers that `run` calls.
int setFormat(const std::vector<std::string>& words, std::ostream& out,
              std::ostream& err);
int setDownload(const std::vector<std::string>& words, std::ostream& out,
                std::ostream& err);
int whatsAppLook(const std::string& command,
                 const std::vector<std::string>& words,
                 const settings::Lookup& lookup, std::ostream& out,
                 std::ostream& err);
int updateProgram(const std::vector<std::string>& words,
                  const settings::Lookup& lookup, std::ostream& out,
                  std::ostream& err);
int removeProgram(const std::vector<std::string>& words,
                  const settings::Lookup& lookup, std::ostream& out,
                  std::ostream& err);
int setup(const std::vector<std::string>& words, const settings::Lookup& lookup,
          std::ostream& out, std::ostream& err);
int demoSend(const std::vector<std::string>& words,
             const settings::Lookup& lookup, std::ostream& out,
             std::ostream& err);
int whatsAppSync(const std::vector<std::string>& words,
                 const settings::Lookup& lookup, std::ostream& out,
                 std::ostream& err);
int whatsAppDoctor(const settings::Lookup& lookup, std::ostream& out);
int whatsAppSend(const std::vector<std::string>& words,
                 const settings::Lookup& lookup, std::ostream& out,
                 std::ostream& err);
int whatsAppSendSetup(const std::vector<std::string>& words,
                      const settings::Lookup& lookup, std::ostream& out,
                      std::ostream& err);

// Whether the word is a listing command.
bool isLookCommand(const std::string& word);
bool isHelpFlag(const std::string& word);
// The listing commands' names, in the order of their table.
std::vector<std::string_view> lookCommandNames();

// The options each command takes, defined once for the handler that parses
// them and for the completions and manual page made from the table below.
class OptionSet;
struct FormatsGiven {
  std::vector<std::string> formats;  // each format asked for, in order
  std::vector<std::string> given;    // how each was typed, for refusals
};
// `chosen` collects the formats asked for; null when only the definitions
// are wanted.
void lookOptions(OptionSet& set, std::string_view command,
                 FormatsGiven* chosen);
void sendOptions(OptionSet& set);
void syncOptions(OptionSet& set);
void setupOptions(OptionSet& set);
void updateOptions(OptionSet& set);
void removeOptions(OptionSet& set);
void demoSendOptions(OptionSet& set);

// Every command, in the order the help lists them: its words, where its
// words' values come from, and its handler. Dispatch, the shell completions
// and the manual page all read this one table.
struct Call {
  std::string_view command;               // its words, such as "wp send"
  const std::vector<std::string>& words;  // the words after them
  const settings::Lookup& lookup;
  std::ostream& out;
  std::ostream& err;
};
struct Command {
  std::string_view words;
  void (*options)(OptionSet& set, std::string_view command) = nullptr;
  int (*handler)(const Call& call) = nullptr;
  // The values its first word takes, for completion (set format's formats).
  std::span<const std::string_view> values = {};
};
std::span<const Command> Commands();

}  // namespace zk::desktop
