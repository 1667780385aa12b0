// Uploads one file with the program's tus client and prints the seconds it
// took: bench/upload.sh compares it with curl sending the same bytes.
//
//   upload-bench ENDPOINT FILE
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include "apps/desktop/features/upload/upload.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: upload-bench ENDPOINT FILE\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string data = buf.str();
  zk::upload::File f{data, {{"filename", "bench.bin"}}, ""};
  zk::upload::Uploaded r;
  const auto start = std::chrono::steady_clock::now();
  zk::Result<void> ok = zk::upload::Upload(zk::Context::Background(),
                                           zk::upload::Client{}, argv[1], f, r);
  const double s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  if (!ok.Ok()) {
    std::cerr << ok.Error().Message() << "\n";
    return 1;
  }
  std::cout << s << "\n";
  return 0;
}
