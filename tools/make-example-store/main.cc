// Writes a realistic example of WhatsApp's three stores into a folder, from a
// size and a seed, with what real stores hold: person chats (one keyed by a
// private @lid ID with its number beside it) and groups, some with Hebrew or
// Arabic names; the notice that opens each chat, group events, captions in
// the media item, documents named either way, locations, contact cards,
// deleted messages, polls, call bubbles and undated messages; the status
// feed with posts, a broadcast list and a channel with unread posts; calls
// with participants (some @lid) and labels; dates whole (INTEGER) and not
// (REAL). The same size, seed and time give the same stores.
//
//   make-example-store DIR [--chats N] [--messages N] [--seed N] [--now UNIX]
//                          [--indexes real|to-one-links|none|invented]
//
// --indexes: the message store's index set; real (the default) is the set a
// real store has, the others are for measuring a plan on each.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <pcg_random.hpp>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "tools/fixture-store/fixture_store.h"

namespace {

const char* const kFirst[] = {
    "Dana",  "Omer",  "Noa",   "Yossi", "Maya",  "Avi",   "Lior",  "Tamar",
    "Eitan", "Shira", "Karim", "Lina",  "Sami",  "Rania", "Ahmad", "Nour",
    "Ruz",   "Ann",   "Ben",   "Chloe", "David", "Elena"};
const char* const kLast[] = {
    "Cohen",  "Levi", "Mizrahi", "Peretz", "Biton",    "Haddad",  "Khoury",
    "Nassar", "Ovad", "Shapiro", "Katz",   "Friedman", "Azoulay", "Mansour"};
const char* const kHebrew[] = {
    "\u05d3\u05e0\u05d4 \u05db\u05d4\u05df",
    "\u05d0\u05d1\u05d9 \u05dc\u05d5\u05d9",
    "\u05e9\u05d9\u05e8\u05d4 \u05e4\u05e8\u05e5",
    "\u05d7\u05e0\u05d5\u05ea \u05d4\u05e4\u05e8\u05d7\u05d9\u05dd"};
const char* const kArabic[] = {
    "\u0643\u0631\u064a\u0645 \u062d\u062f\u0627\u062f",
    "\u0644\u064a\u0646\u0627 \u062e\u0648\u0631\u064a",
    "\u0645\u062e\u0628\u0632 \u0627\u0644\u0646\u0648\u0631"};
const char* const kGroups[] = {
    "Sales team",
    "Suppliers",
    "Family",
    "Warehouse",
    "\u05e6\u05d5\u05d5\u05ea \u05de\u05db\u05d9\u05e8\u05d5\u05ea",
    "Tel Aviv clients"};
const char* const kTexts[] = {
    "Hi, is the order ready?",
    "Thanks! I'll pick it up tomorrow",
    "Can you send me the price list?",
    "The delivery is on its way",
    "Sure, 50% off for returning customers",
    "Let me check and get back to you",
    "\u05e9\u05dc\u05d5\u05dd, \u05de\u05ea\u05d9 \u05d0\u05ea\u05dd "
    "\u05e4\u05ea\u05d5\u05d7\u05d9\u05dd?",
    "\u05ea\u05d5\u05d3\u05d4 \u05e8\u05d1\u05d4!",
    "\u0645\u0631\u062d\u0628\u0627\u060c \u0647\u0644 "
    "\u0627\u0644\u0637\u0644\u0628 \u062c\u0627\u0647\u0632\u061f",
    "Invoice attached.\nPlease confirm.",
    "OK \U0001F44D",
    "What time do you close today?",
    "I need 12 boxes of the blue ones",
    "Meeting moved to 15:30",
};
// A Hebrew caption: "the new price list".
const char* const kCaptions[] = {
    "Catalogue page 3", "The blue sofa, as promised",
    "\u05d4\u05de\u05d7\u05d9\u05e8\u05d5\u05df \u05d4\u05d7\u05d3\u05e9"};
const char* const kSubjects[] = {"Sales team 2027", "Suppliers (new)",
                                 "Orders this week"};
const char* const kLabels[] = {"Customers", "New order", "Pending payment",
                               "VIP", "Follow up"};

template <typename T, std::size_t n>
const T& pick(pcg64& rng, const T (&items)[n]) {
  return items[rng(static_cast<uint64_t>(n))];
}

constexpr const char* kUsage =
    "usage: make-example-store DIR [--chats N] [--messages N] [--seed N] "
    "[--now UNIX] [--indexes real|to-one-links|none|invented]\n";

struct Args {
  std::string dir;
  long chats = 60, messages = 3000, seed = 1;
  long long now_unix = 0;
  zk::testing::Indexes indexes = zk::testing::Indexes::kReal;
};

std::optional<zk::testing::Indexes> indexSet(std::string_view name) {
  static constexpr std::pair<std::string_view, zk::testing::Indexes> kSets[] = {
      {"real", zk::testing::Indexes::kReal},
      {"to-one-links", zk::testing::Indexes::kToOneLinks},
      {"none", zk::testing::Indexes::kNone},
      {"invented", zk::testing::Indexes::kInvented}};
  for (const auto& [n, set] : kSets) {
    if (n == name) return set;
  }
  return std::nullopt;
}

// The command line; nullopt after a usage message.
std::optional<Args> parseArgs(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&]() -> long long {
      if (i + 1 >= argc) {
        std::cerr << "make-example-store: " << a << " needs a value\n";
        std::exit(2);
      }
      return std::atoll(argv[++i]);
    };
    if (a == "--chats") {
      args.chats = static_cast<long>(next());
    } else if (a == "--messages") {
      args.messages = static_cast<long>(next());
    } else if (a == "--seed") {
      args.seed = static_cast<long>(next());
    } else if (a == "--now") {
      args.now_unix = next();
    } else if (a == "--indexes" && i + 1 < argc && indexSet(argv[i + 1])) {
      args.indexes = *indexSet(argv[++i]);
    } else if (args.dir.empty() && a[0] != '-') {
      args.dir = a;
    } else {
      std::cerr << kUsage;
      return std::nullopt;
    }
  }
  if (args.dir.empty() || args.chats < 2 || args.messages < 0) {
    std::cerr << kUsage;
    return std::nullopt;
  }
  return args;
}

struct Chat {
  std::int64_t pk;
  std::string id;
  bool group;
  double weight;
  double last_days;  // how long ago the chat was last active
  bool lid = false;  // a person keyed by a private ID
};

// The chats: one in ten a group, people with Latin, Hebrew, Arabic or no
// names; a few chats carry most messages, as real stores do.
std::vector<Chat> addChats(zk::testing::FixtureStore& store, pcg64& rng,
                           long chats, std::vector<std::string>& people) {
  std::vector<Chat> all;
  const long groups = std::max(1L, chats / 10);
  for (long i = 0; i < chats; ++i) {
    const bool group = i % (chats / groups) == 1;
    Chat c;
    c.group = group;
    std::string name;
    if (group) {
      c.id = absl::StrFormat("1203630%08d-%d@g.us", 1000 + i, 1600000000 + i);
      name = pick(rng, kGroups);
    } else {
      c.id = absl::StrFormat("9725%08d@s.whatsapp.net",
                             10000000 + i * 7919 % 89999999);
      c.lid = i == 3;
      const uint64_t kind = rng(20);
      if (kind < 2) {
        name = pick(rng, kHebrew);
      } else if (kind < 4) {
        name = pick(rng, kArabic);
      } else if (kind < 6) {
        name = "";  // a number without a saved name
      } else {
        name = std::string(pick(rng, kFirst)) + " " + pick(rng, kLast);
      }
      people.push_back(c.id);
    }
    const bool archived = rng(12) == 0;
    const std::int64_t unread =
        rng(5) == 0 ? static_cast<std::int64_t>(rng(9) + 1) : 0;
    // Newer stores key a person by a private ID and keep the number apart.
    std::optional<std::string> number;
    if (c.lid) {
      number = c.id;
      c.id = absl::StrFormat("%d@lid", 180000000000000LL + i * 7919);
      people.back() = c.id;
    }
    c.pk = store.AddChat({.id = c.id,
                          .name = name,
                          .unread = unread,
                          .archived = archived ? 1 : 0,
                          .session_type = group ? 1 : 0,
                          .contact_identifier = number});
    c.weight = 1.0 / std::pow(static_cast<double>(i + 1), 0.9);
    c.last_days = std::pow(static_cast<double>(rng(1000)) / 1000.0, 3) * 60;
    all.push_back(c);
  }
  return all;
}

// What the messages of the store share: the group members (a few @lid)
// and one voice note.
struct Shared {
  std::vector<std::int64_t> members;
  std::int64_t voice = 0;
};

// The message's media item: a picture or video with its caption (the
// message's own text stays NULL), a document named in the item alone or in
// both places, a location, a contact card.
void addMedia(zk::testing::FixtureStore& store, pcg64& rng,
              zk::testing::FixtureStore::Message& m) {
  std::optional<std::string> title;
  std::string mime;
  switch (*m.type) {
    case 1:
    case 2:
      if (rng(2) == 0) title = pick(rng, kCaptions);
      mime = *m.type == 1 ? "image/jpeg" : "video/mp4";
      m.text = std::nullopt;
      break;
    case 8:
      title = "price-list-2026.pdf";
      mime = "application/pdf";
      m.text = rng(2) == 0 ? std::optional<std::string>(*title) : std::nullopt;
      break;
    case 4:
      mime = "BEGIN:VCARD\nVERSION:3.0\nFN:Avi Levi\nEND:VCARD";
      m.text = std::nullopt;
      break;
    default:
      m.text = std::nullopt;
      break;
  }
  m.media = store.AddMedia(*m.type == 2 ? 12 : 0, title, mime);
}

// One message of chat `c`, the k-th of n, oldest first, ending at the
// chat's last activity; the first is the notice that opens every chat, and
// now and then a group event, a picture, a voice note, a document, a
// location, a contact card, a deleted message, a poll, a call bubble or one
// without a date.
zk::testing::FixtureStore::Message message(zk::testing::FixtureStore& store,
                                           pcg64& rng, const Chat& c, long k,
                                           long n, double span_days,
                                           absl::Time now, const Shared& sh) {
  const double back_days = c.last_days + span_days *
                                             static_cast<double>(n - 1 - k) /
                                             static_cast<double>(n);
  // Core Data keeps whole seconds as INTEGER, others as REAL.
  double back = back_days * 86400.0 + static_cast<double>(rng(3600));
  if (rng(2) == 0) back = std::floor(back);
  zk::testing::FixtureStore::Message m;
  m.chat = c.pk;
  m.at = now - absl::Seconds(back);
  m.from_me = rng(2) == 0;
  m.text = pick(rng, kTexts);
  m.stanza = absl::StrFormat("3EB0%016X", rng());
  m.starred = rng(60) == 0 ? 1 : 0;
  if (k == 0) {
    m.type = 10;  // the end-to-end encryption notice, from the peer's ID
    m.text = std::nullopt;
    m.from_me = false;
    m.from_jid = c.id;
    return m;
  }
  const uint64_t kind = rng(60);
  if (kind < 2 && c.group) {
    m.type = 6;  // a group event, "from" the group; some set a new subject
    m.from_me = false;
    m.from_jid = c.id;
    m.group_event_type = kind == 0 ? 1 : 2;
    m.text = kind == 0 ? std::optional<std::string>(pick(rng, kSubjects))
                       : std::nullopt;
    return m;
  }
  static constexpr std::pair<uint64_t, std::int64_t> kKinds[] = {
      {6, 1},  {7, 2},   {9, 3},   {11, 8},  {12, 5},
      {13, 4}, {14, 14}, {15, 46}, {16, 59}, {17, 15}};
  for (const auto& [below, type] : kKinds) {
    if (kind >= below) continue;
    m.type = type;
    if (type == 3) {
      m.media = sh.voice;
      m.text = std::nullopt;
    } else if (type == 46) {
      m.text = "Which day suits you for delivery?";
    } else if (type == 14 || type == 59 || type == 15) {
      m.text = std::nullopt;
    } else {
      addMedia(store, rng, m);
    }
    break;
  }
  if (kind == 20 && k == n - 1) {
    m.at = std::nullopt;  // WhatsApp keeps a few messages without a date
  }
  // ZFROMJID: the peer in a person's chat, the group in a group.
  if (!m.from_me) m.from_jid = c.id;
  if (c.group && !m.from_me && !sh.members.empty() && *m.type != 6) {
    m.member = sh.members[rng(sh.members.size())];
  }
  return m;
}

// The messages, shared out by the chats' weights.
void addMessages(zk::testing::FixtureStore& store, pcg64& rng,
                 const std::vector<Chat>& all, long messages, absl::Time now,
                 const Shared& sh) {
  double total_weight = 0;
  for (const Chat& c : all) total_weight += c.weight;
  long left = messages;
  for (std::size_t ci = 0; ci < all.size() && left > 0; ++ci) {
    const Chat& c = all[ci];
    long n = ci + 1 == all.size()
                 ? left
                 : std::min(left, static_cast<long>(std::llround(
                                      messages * c.weight / total_weight)));
    if (n == 0 && left > 0 && rng(3) == 0) n = 1;
    left -= n;
    const double span_days = 5 + static_cast<double>(rng(400));
    for (long k = 0; k < n; ++k) {
      store.AddMessage(message(store, rng, c, k, n, span_days, now, sh));
    }
  }
}

// The chats WhatsApp keeps apart from its chat list: the status feed with
// people's posts, a broadcast list of this account's messages, and a
// channel with unread posts.
void addFeeds(zk::testing::FixtureStore& store, pcg64& rng,
              const std::vector<std::string>& people, absl::Time now) {
  struct Feed {
    const char* id;
    const char* name;
    std::int64_t session_type;
    std::int64_t unread;
  };
  static constexpr Feed kFeeds[] = {
      {"status@broadcast", "", 3, 0},
      {"1765432100@broadcast", "Spring offers", 2, 0},
      {"120363145678901234@newsletter", "Furniture News", 5, 4},
  };
  for (const Feed& f : kFeeds) {
    const std::int64_t pk = store.AddChat({.id = f.id,
                                           .name = f.name,
                                           .unread = f.unread,
                                           .session_type = f.session_type});
    for (int i = 0; i < 6; ++i) {
      zk::testing::FixtureStore::Message m;
      m.chat = pk;
      m.at = now - absl::Minutes(static_cast<double>(30 + rng(60 * 24 * 3)));
      m.type = i % 2 ? 1 : 0;
      m.stanza = absl::StrFormat("3EB0%016X", rng());
      m.from_me = f.session_type == 2;
      m.text = pick(rng, kTexts);
      if (f.session_type == 3 && !people.empty()) {
        m.from_jid = people[rng(people.size())];  // whose post it is
      } else if (!m.from_me) {
        m.from_jid = f.id;
      }
      if (*m.type == 1) addMedia(store, rng, m);
      store.AddMessage(m);
    }
  }
}

// Forty calls of the last thirty days, and the labels on a few chats each.
void addCallsAndLabels(zk::testing::FixtureStore& store, pcg64& rng,
                       const std::vector<Chat>& all,
                       const std::vector<std::string>& people, absl::Time now) {
  for (int i = 0; i < 40 && !people.empty(); ++i) {
    zk::testing::FixtureStore::Call call;
    call.at = now - absl::Minutes(static_cast<double>(rng(60 * 24 * 30)));
    call.incoming = rng(3) != 0;
    call.missed = call.incoming && rng(4) == 0;
    call.video = rng(5) == 0;
    if (!call.missed) call.durations = {static_cast<double>(rng(1800)) + 0.4};
    call.participants = {people[rng(people.size())]};
    if (rng(8) == 0) call.participants.push_back(people[rng(people.size())]);
    if (i % 10 == 0) {  // newer calls name some people by a private ID
      call.participants.push_back(
          absl::StrFormat("%d@lid", 190000000000000LL + i));
    }
    store.AddCall(call);
  }
  for (const char* label : kLabels) {
    const std::int64_t l = store.AddLabel(label);
    const uint64_t n = rng(std::min<uint64_t>(8, all.size())) + 1;
    for (uint64_t i = 0; i < n; ++i) store.Label(l, all[rng(all.size())].id);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Args> args = parseArgs(argc, argv);
  if (!args) return 2;
  const std::string& dir = args->dir;
  std::filesystem::create_directories(dir);
  for (const char* f :
       {"ChatStorage.sqlite", "CallHistory.sqlite", "Labels.sqlite"}) {
    for (const char* tail : {"", "-wal", "-shm"}) {
      std::filesystem::remove(dir + "/" + f + tail);
    }
  }
  const absl::Time now =
      args->now_unix ? absl::FromUnixSeconds(args->now_unix) : absl::Now();
  pcg64 rng(static_cast<uint64_t>(args->seed), 0x6578616d706c65ULL);
  // The rows first and the indexes after, as a bulk load goes fastest.
  zk::testing::FixtureStore store(dir, args->indexes, true);
  store.Exec("PRAGMA cache_size = -262144");  // 256 MB while loading
  store.Begin();
  std::vector<std::string> people;
  const std::vector<Chat> all = addChats(store, rng, args->chats, people);
  Shared sh;
  for (int i = 0; i < 12 && !people.empty(); ++i) {
    sh.members.push_back(store.AddGroupMember(
        i % 4 == 3 ? absl::StrFormat("%d@lid", 170000000000000LL + i)
                   : people[rng(people.size())]));
  }
  sh.voice = store.AddMedia(14, std::nullopt, "audio/ogg");
  addMessages(store, rng, all, args->messages, now, sh);
  addFeeds(store, rng, people, now);
  addCallsAndLabels(store, rng, all, people, now);
  store.Commit();
  store.CreateIndexes();
  std::cout << absl::StrFormat("%s: %d chats, %d messages\n",
                               dir + "/ChatStorage.sqlite", args->chats,
                               args->messages);
  return 0;
}
