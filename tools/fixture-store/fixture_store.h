// Builds WhatsApp stores for tests, examples and benchmarks: the three files
// ChatStorage.sqlite, CallHistory.sqlite and Labels.sqlite with the tables,
// columns and indexes of real stores (Core Data's Z_PRIMARYKEY and
// Z_METADATA included), in WAL journal mode as WhatsApp keeps them. Every
// row gets its entity number and a version; dates are stored as INTEGER
// when whole and REAL otherwise, as Core Data does.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"

namespace zk::testing {

// Which indexes the message store gets. Index sets differ between WhatsApp
// versions; every question must give the same rows on each.
enum class Indexes {
  kReal,        // the set a real store has
  kToOneLinks,  // only Core Data's indexes of to-one links (ZCHATSESSION...)
  kNone,        // none at all
  kInvented,    // only ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE) and
                // ZWACHATSESSION (ZCONTACTJID), which older tests assumed
};

// The statement that adds the invented index to a store that lacks it.
inline constexpr const char* kInventedMessageIndex =
    "CREATE INDEX ZWAMESSAGE_ZCHATSESSION_ZMESSAGEDATE ON ZWAMESSAGE "
    "(ZCHATSESSION, ZMESSAGEDATE)";

class FixtureStore {
 public:
  // Creates the three files in `dir` (which must exist). With
  // `indexes_last`, the message store's indexes are made only by
  // CreateIndexes, after a bulk load: the same store, made much faster.
  explicit FixtureStore(const std::string& dir,
                        Indexes indexes = Indexes::kReal,
                        bool indexes_last = false);
  void CreateIndexes();
  ~FixtureStore();
  FixtureStore(const FixtureStore&) = delete;

  std::string Path() const { return dir_ + "/ChatStorage.sqlite"; }
  const std::string& Dir() const { return dir_; }

  struct Chat {
    std::optional<std::string> id;  // nullopt: a row without a chat ID
    std::string name;
    std::optional<std::int64_t> unread = 0;
    std::int64_t archived = 0;
    std::int64_t removed = 0;
    bool null_name = false;
    // ZSESSIONTYPE: 0 person, 1 group, 2 broadcast list, 3 status, 5 channel.
    std::optional<std::int64_t> session_type;
    // ZCONTACTIDENTIFIER: the phone-number JID of an @lid chat.
    std::optional<std::string> contact_identifier;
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
    std::optional<std::int64_t> starred;
    std::optional<std::int64_t> group_event_type;
  };
  std::int64_t AddMessage(const Message& m);
  // ZCONTACTNAME and ZFIRSTNAME are the member's names, where given.
  std::int64_t AddGroupMember(const std::string& jid,
                              std::optional<std::int64_t> chat = std::nullopt,
                              const std::string& contact_name = "",
                              const std::string& first_name = "");
  // Gives the message a ZWAMESSAGEINFO row whose ZRECEIPTINFO is `blob`
  // (ReceiptInfo makes one).
  void SetReceiptInfo(std::int64_t message, const std::string& blob);
  void AddPushName(const std::string& jid, const std::string& name);
  // ZTITLE is a picture's or video's caption, or a document's file name.
  std::int64_t AddMedia(std::int64_t seconds,
                        const std::optional<std::string>& title,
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
  // Runs `schema`; the index statements the set keeps go to `later` when
  // given, else run at once.
  sqlite3* open(const std::string& name, const char* schema, Indexes indexes,
                std::vector<std::string>* later = nullptr);
  std::int64_t entity(const std::string& table) const;
  // An INSERT of the columns (", "-separated) with the table's entity number
  // and a first version.
  std::string insertSQL(const std::string& table,
                        const std::string& columns) const;

  std::string dir_;
  sqlite3* chat_ = nullptr;
  sqlite3* calls_ = nullptr;
  sqlite3* labels_ = nullptr;
  sqlite3_stmt* message_insert_ = nullptr;
  std::int64_t sort_ = 0;
  std::map<std::string, std::int64_t> entities_;
  std::vector<std::string> later_;  // the message store's deferred indexes
};

// A ZRECEIPTINFO blob as WhatsApp writes it, from the field numbers real
// stores use: field 7 holds the reactions, 7.1 (repeated) others' with 2
// the reactor's ID and 3 the emoji, 7.2 your own with 2 the emoji (an
// empty `own`: none). Other fields beside them, as a real blob has.
std::string ReceiptInfo(
    const std::vector<std::pair<std::string, std::string>>& others,
    const std::string& own = "");
// Creates LID.sqlite beside the store with ZWAZACCOUNT rows: each @lid ID
// with its phone number (as LID.sqlite keeps it).
void WriteLidStore(const std::string& dir,
                   const std::vector<std::pair<std::string, std::string>>& ids);

// Apple reference seconds of a time.
double AppleSeconds(absl::Time t);

}  // namespace zk::testing
