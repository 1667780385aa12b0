/*
 * Runs programs for tests and gathers what they print, next to small helpers for temporary folders
 * and whole files. Both ways of running build a Command before the fork, redirect the child's
 * descriptors, call execve, and hand the parent's reading ends to collect(), which reads to the
 * end and then reaps the child. They differ in descriptor 2: a pipe in one, a pseudo-terminal in
 * the other. A child whose execve fails exits with 127, so that status can mean the program did
 * not start.
 */
#include "tests/support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>
#else
#include <pty.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zk::testing {

TempDir::TempDir() {
  std::string tmpl =
      std::filesystem::temp_directory_path().string() + "/zk-test-XXXXXX";
  // mkdtemp writes the chosen name over the six X's in tmpl, so path_ is taken afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away the owner's rights on the folder, which would stop remove_all.
  // Errors go to ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string BinaryDir() {
  const char* dir = std::getenv("ZK_BINARY_DIR");
  return dir ? dir : ZK_BINARY_DIR;
}

Ran RunProgram(const std::string& name, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env,
               const std::string& input) {
  return RunProgramAt(BinaryDir() + "/" + name, args, env, input);
}

namespace {

// A program's argument and environment arrays for execve: the environment
// is exactly `env`, plus PATH when it has none.
struct Command {
  Command(const std::string& path, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env) {
    bool has_path = false;
    for (const auto& [k, v] : env) {
      envs.push_back(k + "=" + v);
      has_path = has_path || k == "PATH";
    }
    if (!has_path) envs.push_back("PATH=/usr/bin:/bin");
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Pointers are taken once envs is complete, as a push_back that reallocates would leave
    // earlier ones dangling. argv points into the caller's path and args, so those must outlive
    // the Command.
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  std::vector<std::string> envs;
  std::vector<char*> argv, envp;
};

// Reads both descriptors until each ends (a terminal's side ends with EIO
// once the program closed it), then waits for the program.
void collect(int out, int err, pid_t pid, Ran& r) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    // A signal can interrupt poll; the loop then waits again.
    if (poll(fds, 2, -1) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) {
        continue;
      }
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[k].fd);
        // poll skips a negative descriptor, so a finished stream is left out while the other is
        // still read.
        fds[k].fd = -1;
        --open_fds;
        continue;
      }
      (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal follows the shell's convention: SIGKILL, 9, gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

Ran RunProgramAt(const std::string& path, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const std::string& input) {
  const Command c(path, args, env);

  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execve(path.c_str(), c.argv.data(), c.envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the child's ends, or reading out and err would never reach
  // the end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  Ran r;
  collect(out[0], err[0], pid, r);
  return r;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

Ran RunWithStderrAtTerminal(const std::string& path,
                            const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env) {
  const Command c(path, args, env);
  int master = -1, terminal = -1, out[2];
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0 ||
      pipe(out) != 0) {
    throw std::runtime_error("openpty");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(out[1], 1);
    dup2(terminal, 2);
    for (int fd : {none, out[0], out[1], terminal, master}) close(fd);
    execve(path.c_str(), c.argv.data(), c.envp.data());
    _exit(127);
  }
  close(out[1]);
  close(terminal);
  Ran r;
  collect(out[0], master, pid, r);
  return r;
}

}  // namespace zk::testing
