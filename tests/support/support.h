// Test helpers: temporary folders, and running the built program under
// either of its names with a chosen environment.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zk::testing {

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// The outbox key every test that needs one sets (32 bytes in base64).
inline constexpr const char* kTestOutboxKey =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// The user's configuration folder under `home`, as the program works it out
// when XDG_CONFIG_HOME is not set: ~/.config, or on macOS
// ~/Library/Application Support.
inline std::string ConfigUnder(const std::string& home) {
#if defined(__APPLE__)
  return home + "/Library/Application Support";
#else
  return home + "/.config";
#endif
}

// The built binary's folder (holds zarnik and the zk link).
std::string BinaryDir();
// Runs `<BinaryDir>/<name>` with `args`. The environment is exactly `env`
// plus PATH, so nothing of the developer's own settings leaks in; HOME must
// be given by the caller when the command may touch it. `input` becomes
// standard input.
Ran RunProgram(const std::string& name, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env,
               const std::string& input = "");

// The same for any program, given by its full path.
Ran RunProgramAt(const std::string& path, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const std::string& input = "");

// The same with standard error at a pseudo-terminal (and standard output
// still a pipe), as when a person watches the command; `err` is what the
// terminal was sent, its line feeds as the terminal writes them ("\r\n").
Ran RunWithStderrAtTerminal(const std::string& path,
                            const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& content);

}  // namespace zk::testing
