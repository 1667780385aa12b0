// The command line: the help texts, and `run`, which dispatches the command
// words to their handlers and returns the exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "apps/desktop/settings/sources.h"

namespace zk::desktop {

extern const char* const kMainHelp;
extern const char* const kSettingsHelp;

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

}  // namespace zk::desktop
