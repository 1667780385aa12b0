// The program's entry: settles the name it was called by, builds the one
// settings lookup of the run and hands the command words to `run`.
#include <iostream>

#include "apps/desktop/cli.h"
#include "apps/desktop/command-line/program.h"
#include "apps/desktop/settings/sources.h"

int main(int argc, char** argv) {
  using namespace zk;
  desktop::Env world;
  world.name = desktop::NameCalledBy(argc > 0 ? argv[0] : "zarnik");
  settings::Lookup env = settings::Environ();
  settings::Lookup lookup = env;
  if (Result<settings::Installed> in = settings::InstalledPaths(); in.Ok()) {
    lookup = settings::WithFile(env, in->file, world.secret_read);
  }
  lookup = settings::WithInstallerDefaults(
      lookup, settings::InstallerDefaultsFile(env));
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  const int status = desktop::Run(words, lookup, std::cout, std::cerr, world);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
