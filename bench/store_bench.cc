// Times the store statements that run many times per command, in the
// program's own process: `wp send`'s confirmation look and sync pages. The
// listing commands are timed as whole processes by bench/listing.sh.
//
//   store-bench CHAT_STORE_FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apps/desktop/features/read-whatsapp-on-this-computer/look.h"
#include "apps/desktop/features/sync/sync.h"

namespace {

using namespace zk;
using namespace zk::read_whatsapp_on_this_computer;
using namespace zk::sync;

const Context kBg = Context::Background();

// The median of `runs` timings of `f`, in milliseconds.
double medianMs(const std::function<void()>& f, int runs = 15) {
  std::vector<double> ms;
  f();  // warm the page cache
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(
                     std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

template <typename T>
T must(Result<T> r) {
  if (!r.Ok()) {
    std::fprintf(stderr, "store-bench: %s\n", r.Error().Message().c_str());
    std::exit(1);
  }
  return std::move(r).Value();
}

struct Chat {
  std::string id;
  std::int64_t messages = 0;
  std::int64_t last_pk = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: store-bench CHAT_STORE_FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  std::unique_ptr<Look> look = must(OpenLook(path));
  Db& db = look->GetStore().GetDb();

  // Chats by size, and the store's newest message time.
  std::vector<Chat> chats;
  {
    Stmt st = must(db.Prepare(kBg, R"(
SELECT s.ZCONTACTJID, count(*), max(m.Z_PK) FROM ZWACHATSESSION s
JOIN ZWAMESSAGE m ON m.ZCHATSESSION = s.Z_PK
WHERE s.ZCONTACTJID IS NOT NULL GROUP BY s.Z_PK ORDER BY 2)"));
    while (must(st.Step())) chats.push_back({st.Text(0), st.Int(1), st.Int(2)});
  }
  Stmt newest =
      must(db.Prepare(kBg, "SELECT max(ZMESSAGEDATE) FROM ZWAMESSAGE"));
  must(newest.Step());
  const absl::Time last = FromAppleSeconds(newest.Double(0));

  std::printf("%-44s %9s\n", "statement", "median ms");
  auto row = [](const std::string& name, double ms) {
    std::printf("%-44s %9.1f\n", name.c_str(), ms);
  };
  row("SentSince (5 s before the newest message)", medianMs([&] {
        must(look->SentSince(kBg, "a text nobody sent",
                             last - absl::Seconds(5)));
      }));
  for (const Chat* c : {&chats[chats.size() / 2], &chats.back()}) {
    const std::string size = std::to_string(c->messages) + " messages";
    row("sync page, first, chat of " + size, medianMs([&] {
          must(MessagesAfter(look->GetStore(), kBg, c->id, 0, kRowsPerRead));
        }));
    row("sync page, nothing new, chat of " + size, medianMs([&] {
          must(MessagesAfter(look->GetStore(), kBg, c->id, c->last_pk,
                             kRowsPerRead));
        }));
  }
  // Every page of the biggest chat from its start, as a first sync reads it.
  const Chat& big = chats.back();
  std::size_t pages = 0;
  const double all_ms = medianMs(
      [&] {
        std::int64_t after = 0;
        for (pages = 1;; ++pages) {
          std::vector<Row> rows = must(MessagesAfter(
              look->GetStore(), kBg, big.id, after, kRowsPerRead));
          if (rows.size() < kRowsPerRead) break;
          after = rows.back().pk;
        }
      },
      1);
  row("all " + std::to_string(pages) + " pages of the biggest chat", all_ms);
  row("  one page of those, on average", all_ms / static_cast<double>(pages));
  return 0;
}
