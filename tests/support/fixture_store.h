// Builds WhatsApp-shaped stores for tests and examples: the three files
// ChatStorage.sqlite, CallHistory.sqlite and Labels.sqlite with only the
// tables and columns the program reads, under WhatsApp's own names, in WAL
// journal mode as WhatsApp keeps them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"

namespace zk::testing {

class FixtureStore {
 public:
  // Creates the three files in `dir` (which must exist). `with_index` adds
  // the message index WhatsApp keeps on (ZCHATSESSION, ZMESSAGEDATE).
  explicit FixtureStore(const std::string& dir, bool with_index = true);
  ~FixtureStore();
  FixtureStore(const FixtureStore&) = delete;

  std::string path() const { return dir_ + "/ChatStorage.sqlite"; }
  const std::string& dir() const { return dir_; }

  struct Chat {
    std::optional<std::string> id;  // nullopt: a row without a chat ID
    std::string name;
    std::optional<std::int64_t> unread = 0;
    std::int64_t archived = 0;
    std::int64_t removed = 0;
    bool null_name = false;
  };
  std::int64_t AddChat(const Chat& c);

  struct Message {
    std::int64_t chat = 0;
    std::optional<absl::Time> at;  // nullopt: no date
    std::optional<std::int64_t> type = 0;
    bool from_me = false;
    std::optional<std::string> text;
    std::string from_jid;
    std::optional<std::int64_t> member;  // ZWAGROUPMEMBER row
    std::optional<std::int64_t> media;
    std::string stanza;
  };
  std::int64_t AddMessage(const Message& m);
  std::int64_t AddGroupMember(const std::string& jid);
  void AddPushName(const std::string& jid, const std::string& name);
  std::int64_t AddMedia(std::int64_t seconds, const std::string& title,
                        const std::string& mime);

  struct Call {
    absl::Time at;
    bool incoming = false;
    bool missed = false;
    bool video = false;
    std::vector<double> durations;
    std::vector<std::string> participants;
  };
  std::int64_t AddCall(const Call& c);
  std::int64_t AddLabel(const std::optional<std::string>& name);
  // Links a label to a labelled entity with the given chat ID (nullopt: an
  // entity without one).
  void Label(std::int64_t label, const std::optional<std::string>& chat_id);

  // Runs SQL on the message store (for tests that shape odd stores).
  void Exec(const std::string& sql);
  // Starts one transaction for many inserts, and commits it.
  void Begin();
  void Commit();

 private:
  sqlite3* open(const std::string& name, const char* schema);

  std::string dir_;
  sqlite3* chat_ = nullptr;
  sqlite3* calls_ = nullptr;
  sqlite3* labels_ = nullptr;
  sqlite3_stmt* message_insert_ = nullptr;
  std::int64_t sort_ = 0;
};

// Apple reference seconds of a time.
double AppleSeconds(absl::Time t);

}  // namespace zk::testing
