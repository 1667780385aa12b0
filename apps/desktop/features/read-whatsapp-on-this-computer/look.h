// The Look: the read-only view of WhatsApp's stores that answers the
// salesperson's questions. Chat questions are in-memory filters over one
// chat query; message, call and label questions run one statement each
// (calls one more per call). Every operation reads the store anew and
// returns either its whole result or an error, never part of a list.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "apps/desktop/features/read-whatsapp-on-this-computer/store.h"
#include "common/context.h"
#include "common/error.h"

namespace zk::read_whatsapp_on_this_computer {

inline const Error ErrNoSearchText =
    Error::New("whatsapp search: no text to search for");
// A regular WhatsApp keeps no Labels.sqlite: labels are a WhatsApp Business
// feature. Calls and Labels fail with these (wrapped) when their file is
// not beside the message store.
inline const Error ErrNoLabelStore =
    Error::New("this WhatsApp keeps no labels");
inline const Error ErrNoCallStore =
    Error::New("this WhatsApp keeps no call history");
// Labelled was asked for a label the store does not have.
inline const Error ErrNoSuchLabel = Error::New("no such label");

// How far ahead of this computer's clock a message may be dated and still
// count as just now.
inline constexpr absl::Duration kClockAhead = absl::Hours(24);

// Whether `at` lies at least `at_least` and (when within > 0) at most
// `within` before now.
bool Between(absl::Time now, absl::Time at, absl::Duration at_least,
             absl::Duration within);

class Look {
 public:
  Look(std::unique_ptr<Store> st, std::string dir, std::string path = "")
      : st_(std::move(st)), dir_(std::move(dir)), path_(std::move(path)) {}

  Result<void> Close() { return st_->Close(); }
  Store& GetStore() { return *st_; }
  const std::string& Dir() const { return dir_; }
  // The message store's path, for a caller that opens it anew to see what
  // WhatsApp wrote since (a store read without its log sees nothing new).
  const std::string& Path() const { return path_; }

  // Every chat, newest last message first (stable for equal times).
  Result<std::vector<ChatLine>> Chats(const Context& ctx);
  // The chats a typed text names; direction marks in it are ignored.
  Result<std::vector<ChatLine>> Find(const Context& ctx, std::string_view text);
  // The chats the text names, as Find, with only ID, Name and Group filled
  // and in the store's order: enough to decide which chat a text means,
  // without reading any message.
  Result<std::vector<ChatLine>> FindNames(const Context& ctx,
                                          std::string_view text);
  // The row keys of the chat rows with this ID (or, for an @lid chat, this
  // phone-number JID), as SQL list text ("1,7").
  Result<std::string> ChatKeys(const Context& ctx, std::string_view chat_id);
  Result<std::vector<ChatLine>> New(const Context& ctx);
  Result<std::vector<ChatLine>> Waiting(const Context& ctx, absl::Time now,
                                        absl::Duration at_least,
                                        absl::Duration within);
  Result<std::vector<ChatLine>> Unanswered(const Context& ctx, absl::Time now,
                                           absl::Duration at_least,
                                           absl::Duration within);
  Result<std::vector<ChatLine>> ArchivedStillActive(const Context& ctx,
                                                    absl::Time now,
                                                    absl::Duration within);
  Result<std::vector<ChatLine>> Filter(
      const Context& ctx, const std::function<bool(const ChatLine&)>& keep);
  // The best name the message store knows for the chat ID; never fails.
  std::string NameOf(const Context& ctx, std::string_view chat_id);
  // The name text shows for a person's ID (a phone-number JID or an @lid
  // one), as WhatsApp shows it: your own name for them (their person
  // chat's), else the group member's own names (`contact`, `first`), else
  // the name they chose ("~" and it), else their number, else the ID. An
  // @lid ID is matched to its number through an @lid chat that keeps it
  // and through LID.sqlite beside the store. Never fails.
  std::string ShownName(const Context& ctx, std::string_view id,
                        std::string_view contact = "",
                        std::string_view first = "");

  // The newest messages of a chat (or of all), up to limit, oldest first.
  Result<std::vector<MessageLine>> Read(const Context& ctx,
                                        std::string_view chat,
                                        std::int64_t limit);
  // The newest messages containing the text, newest first. Fails with
  // ErrNoSearchText for a blank text.
  Result<std::vector<MessageLine>> Search(const Context& ctx,
                                          std::string_view text,
                                          std::string_view chat,
                                          std::int64_t limit);
  Result<std::map<std::string, std::int64_t>> CountByKind(
      const Context& ctx, std::string_view chat);
  Result<std::vector<NewChat>> NewCustomers(const Context& ctx, absl::Time now,
                                            absl::Duration within);
  // Messages sent from this account with exactly `text` since `since`.
  Result<std::vector<MessageLine>> SentSince(const Context& ctx,
                                             std::string_view text,
                                             absl::Time since);

  Result<std::vector<CallLine>> Calls(const Context& ctx, bool missed_only,
                                      std::int64_t limit);
  // Each label with the number of chats it marks.
  Result<std::vector<LabelLine>> Labels(const Context& ctx);
  // The chats the label (any case) marks; ErrNoSuchLabel, naming the labels
  // there are, when no label has that name.
  Result<std::vector<ChatLine>> Labelled(const Context& ctx,
                                         std::string_view label);

 private:
  Result<std::vector<MessageLine>> messages(const Context& ctx,
                                            std::string_view chat,
                                            std::string_view text,
                                            std::int64_t limit);
  Result<std::vector<MessageLine>> messages(const Context& ctx,
                                            std::string_view chat,
                                            std::string_view text,
                                            std::int64_t limit, bool pass,
                                            std::optional<double> since);

  // A side store beside the message store, opened read-only; `missing` is
  // the error (wrapped with what to say) when it is not there.
  Result<std::unique_ptr<Db>> openBeside(std::string_view file,
                                         std::string_view prefix,
                                         const Error& missing);

  // What ShownName found for an ID: its phone-number JID (where known),
  // your name for it, the name they chose.
  struct Known {
    std::string phone;
    std::string own;
    std::string pushed;
  };
  const Known& known(const Context& ctx, const std::string& id);
  std::string phoneOfLid(const Context& ctx, const std::string& id);

  std::unique_ptr<Store> st_;
  std::string dir_;
  std::string path_;
  std::map<std::string, Known> known_;
};

// Opens the message store at `path`; the call and label stores are looked
// for in its folder.
Result<std::unique_ptr<Look>> OpenLook(const std::string& path);

// Runs a one-parameter statement and gives the first column of every row.
Result<std::vector<std::string>> Strings1(Db& db, const Context& ctx,
                                          std::string_view sql,
                                          std::string_view param);

}  // namespace zk::read_whatsapp_on_this_computer
