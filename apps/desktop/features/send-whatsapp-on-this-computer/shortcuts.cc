/*
 * Runs the shortcuts and open commands as child processes and turns the way they ended into
 * results. Calls go through runProgram, which reduces an ending to the collected output and one
 * error; Send, Installed, Offer and OpenApp then build their own errors from those two. A message
 * travels as a JSON file in a private folder, and the arguments carry only that file's path.
 * Nothing is kept in memory between calls.
 */
#include "apps/desktop/features/send-whatsapp-on-this-computer/shortcuts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "absl/strings/str_format.h"
#include "common/files.h"
#include "common/json.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::send_whatsapp_on_this_computer {

namespace {

// Send uses it both to find left folders and to name new ones, so the two must keep sharing it.
constexpr std::string_view kSendFolderPrefix = "zarnik-send-";

Result<std::string> makeTempDir(std::string_view prefix) {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/" +
                     std::string(prefix) + "XXXXXX";
  // mkdtemp fills in the six X characters in place, so it needs the string's own writable buffer,
  // and tmpl then holds the real path.
  if (!mkdtemp(tmpl.data())) return SysError("mkdir", tmpl, errno);
  if (chmod(tmpl.c_str(), platform::kPrivateDirMode) != 0) {
    // rmdir may overwrite errno, so the chmod failure is saved first.
    const int err = errno;
    rmdir(tmpl.c_str());
    return SysError("chmod", tmpl, err);
  }
  return tmpl;
}

Result<void> writeFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                      platform::kPrivateFileMode);
  if (fd < 0) return SysError("open", path, errno);
  if (Result<void> w = WriteAll(fd, bytes, path); !w.Ok()) {
    close(fd);
    return w;
  }
  // A delayed write error can surface at close, so its result counts too.
  if (close(fd) != 0) return SysError("close", path, errno);
  return Ok();
}

std::string firstLine(std::string_view output) {
  std::string_view t = TrimSpace(output);
  return std::string(TrimSpace(t.substr(0, t.find('\n'))));
}

// Stepping past the inserted text keeps it from being matched again. The text looked for must not
// be empty: an empty one is found at each position, and the loop would not end.
std::string replaceAll(std::string s, std::string_view from,
                       std::string_view to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos;
       at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

Ran runProgram(const Context& ctx, const std::vector<std::string>& argv) {
  Result<platform::ChildResult> r = platform::RunChild(
      argv, platform::ChildInput::kEmpty, platform::ChildOutput::kCollect, ctx);
  if (!r.Ok()) return {"", r.Error()};
  if (r->interrupted) return {r->output, platform::ErrInterrupted};
  if (r->timed_out) return {r->output, Error::New("signal: killed")};
  if (r->exit_code != 0) {
    // Codes above 128 are read as 128 plus a signal number: 143 gives strsignal(15), while 128
    // itself stays "exit status 128".
    if (r->exit_code > 128) {
      return {r->output, Error::New(absl::StrFormat(
                             "signal: %s", strsignal(r->exit_code - 128)))};
    }
    return {r->output,
            Error::New(absl::StrFormat("exit status %d", r->exit_code))};
  }
  return {r->output, Ok()};
}

}  // namespace

Ran Shortcuts::Run(const Context& ctx,
                   const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {command};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(ctx, argv);
}

Result<bool> Shortcuts::Installed(const Context& ctx) const {
  Ran r = Run(ctx, {"list"});
  if (!r.result.Ok()) {
    return Wrap(command + " list: ", r.result.Error());
  }
  for (std::string_view line : SplitLines(r.output)) {
    if (TrimSpace(line) == kShortcutName) return true;
  }
  return false;
}

Result<void> Shortcuts::Send(const Context& ctx, std::string_view number,
                             std::string_view text) const {
  // The message (a customer's number and the text) lives only in a folder
  // of this run, locked while it runs and removed on every way out; one
  // that a killed run left is unlocked, and goes here.
  platform::RemoveLeftTempDirs(kSendFolderPrefix);
  Result<platform::RunTempDir> dir =
      platform::MakeRunTempDir(kSendFolderPrefix);
  if (!dir.Ok()) return dir.Error();
  // Declared once the folder exists, so its destructor covers each return below; the error_code
  // overload keeps a failed removal from throwing out of a destructor.
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } remove{dir->path};
  const std::string input = dir->path + "/message.json";
  if (Result<void> w = writeFile(input, MessageJson(number, text)); !w.Ok())
    return w;
  Ran r = Run(ctx, {"run", kShortcutName, "--input-path", input});
  if (r.result.Ok()) return Ok();
  // Asked only after a failed run, so the same words with exit status 0 count as success. The
  // curly apostrophe U+2019 is made plain first, so one search finds both spellings.
  if (replaceAll(r.output, "\u2019", "'").find("Couldn't find shortcut") !=
      std::string::npos) {
    return ErrNoShortcut;
  }
  const std::string line = firstLine(r.output);
  if (line.empty()) return r.result;
  return Error::WithCause(r.result.Error().Message() + ": " + line,
                          r.result.Error());
}

Result<void> Offer(const Context& ctx, const std::string& open_command) {
  Result<std::string> dir = makeTempDir("zarnik-send-setup-");
  if (!dir.Ok()) return dir.Error();
  // The file carries the name that Send runs and Installed looks for.
  const std::string file = *dir + "/" + kShortcutName + ".shortcut";
  if (Result<void> w = writeFile(file, kSignedShortcut); !w.Ok()) return w;
  Ran r = runProgram(ctx, {open_command, file});
  if (r.result.Ok()) return Ok();
  return Error::WithCause(
      absl::StrFormat("could not open the shortcut with %s: %s: %s",
                      open_command, r.result.Error().Message(),
                      TrimSpace(r.output)),
      r.result.Error());
}

Result<void> OpenApp(const Context& ctx, const std::string& open_command) {
  Ran r = runProgram(ctx, {open_command, "-a", "Shortcuts"});
  if (r.result.Ok()) return Ok();
  return Error::WithCause(
      absl::StrFormat("could not open the %s app with %s: %s: %s", "Shortcuts",
                      open_command, r.result.Error().Message(),
                      TrimSpace(r.output)),
      r.result.Error());
}

std::string MessageJson(std::string_view number, std::string_view text) {
  return "{\"text\":" + JSONString(text, true) +
         ",\"to\":" + JSONString(number, true) + "}";
}

}  // namespace zk::send_whatsapp_on_this_computer
