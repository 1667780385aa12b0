// What the Look answers with: plain records of chats, messages, calls and
// labels, and the kinds of chat, with nothing of SQLite, so that what prints
// them needs only this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"

namespace zk::read_whatsapp_on_this_computer {

inline constexpr std::string_view kPersonSuffix = "s.whatsapp.net";
inline constexpr std::string_view kGroupSuffix = "g.us";
inline constexpr std::string_view kLidSuffix = "lid";
inline constexpr std::string_view kZeroId = "0@s.whatsapp.net";
inline constexpr std::string_view kStatusId = "status@broadcast";

// ZWAMESSAGE.ZMESSAGETYPE values the reader names.
inline constexpr int kIndText = 0;
inline constexpr int kIndImage = 1;
inline constexpr int kIndVideo = 2;
inline constexpr int kIndAudio = 3;
inline constexpr int kIndContact = 4;
inline constexpr int kIndLocation = 5;
inline constexpr int kIndSystem = 6;
inline constexpr int kIndLink = 7;
inline constexpr int kIndDocument = 8;
inline constexpr int kIndSystemCall = 10;
inline constexpr int kIndGif = 11;
inline constexpr int kIndDeleted = 14;
inline constexpr int kIndSticker = 15;
inline constexpr int kIndPoll = 46;
inline constexpr int kIndCall = 59;
inline constexpr int kIndWaiting = 12;  // "waiting for this message"
inline constexpr int kIndProduct = 26;
inline constexpr int kIndGroupInvite = 27;
inline constexpr int kIndDisappearing = 28;  // the timer set: a notice
inline constexpr int kIndViewOncePicture = 38;
inline constexpr int kIndViewOnceVideo = 39;
inline constexpr int kIndViewOnceAudio = 53;
inline constexpr int kIndVideoNote = 54;
inline constexpr int kIndChannelEvent = 55;  // a notice
// Rows WhatsApp never shows (an album's association, a poll vote update):
// never shown, counted or taken as a chat's last message.
inline constexpr int kIndHidden = 66;

// What a chat is, from its ID and (where the store has it) its session
// type. Only persons are customers; status feeds, broadcast lists and
// channels are kept apart from the chat list by WhatsApp itself.
enum class ChatKind { kPerson, kGroup, kStatus, kBroadcast, kChannel, kOther };
// "direct", "group", "status", "broadcast", "channel", "other".
std::string_view ChatKindName(ChatKind k);
// A person is a chat on s.whatsapp.net or lid (never the zero ID) whose
// session type, when set, is 0; status@broadcast and <n>@status are status
// feeds, <id>@broadcast broadcast lists, <id>@newsletter channels.
ChatKind KindOfChat(std::string_view chat_id,
                    std::optional<std::int64_t> session_type = std::nullopt);
// Whether WhatsApp's own chat list shows chats of this kind.
bool InChatList(ChatKind k);

// A time point that was never set: "no time".
inline constexpr absl::Time kNoTime = absl::InfinitePast();

struct ChatLine {
  std::string id;
  std::string name;
  ChatKind kind = ChatKind::kPerson;
  // An @lid chat's phone-number JID, when the store keeps one.
  std::string phone;
  std::int64_t unread = 0;
  bool archived = false;
  absl::Time last_at = kNoTime;
  bool last_from_me = false;
  std::string last_kind;
  std::string last_text;
  // The name the person chose for themselves (ZWAPROFILEPUSHNAME), which
  // WhatsApp shows with "~" where you saved no name.
  std::string push_name;
};

// One reaction to a message: its emoji and who reacted ("me", or their
// ID), with the name text shows for them.
struct Reaction {
  std::string emoji;
  std::string who;
  std::string name;
};

struct MessageLine {
  absl::Time at = kNoTime;
  std::string chat_id;
  std::string chat_name;
  std::string from;  // "me", or the sender in display form; empty on notices
  std::string kind;
  std::string text;
  std::string chat_phone;  // as ChatLine's phone
  // For text only (machine formats keep `from`): the sender's name as
  // WhatsApp shows it, the chat's push name, the group event's type.
  std::string from_name;
  std::string chat_push_name;
  std::optional<std::int64_t> event_type;
  std::vector<Reaction> reactions;
};

struct NewChat {
  std::string id;
  std::string name;
  absl::Time first_at = kNoTime;
  std::int64_t messages = 0;
  std::string phone;  // as ChatLine's phone
};

struct CallLine {
  absl::Time at = kNoTime;
  bool incoming = false;
  bool missed = false;
  bool video = false;
  std::int64_t seconds = 0;
  std::vector<std::string> people;  // handles, in ascending order of the IDs
  std::vector<std::string> names;   // one per person; may be empty texts
  // For text only: each person's name as WhatsApp shows it.
  std::vector<std::string> shown;
};

struct LabelLine {
  std::string name;
  std::int64_t chats = 0;
};

// The words of a search or a name as typed: split at white space, with
// words in double quotes kept as one phrase ("blue boxes"). A message or a
// name matches when it holds every word, in any order.
std::vector<std::string> SearchWords(std::string_view typed);

// Whether a chat is a person (see KindOfChat).
bool IsPerson(const ChatLine& c);
// The ID a person reads for the chat: an @lid chat's phone-number JID where
// the store keeps one, else its ID.
inline const std::string& ShownId(const ChatLine& c) {
  return c.phone.empty() ? c.id : c.phone;
}
// Whether a message is WhatsApp's own notice (type 10) or a group event
// (type 6): nobody's words.
bool Notice(const MessageLine& m);
// The name of a message type: "text", "image", ... or "kind_" and the number.
std::string KindName(std::int64_t type);
// The kind as a person reads it: KindName, with names for the kinds real
// stores hold that machine formats keep as "kind_" and the number.
std::string ShownKindName(std::string_view kind_name);
// "+" and the number for a person chat ID of digits; any other ID unchanged.
std::string Handle(std::string_view chat_id);
bool IsNumber(std::string_view text);
std::string_view NumberPart(std::string_view chat_id);
// A chat entry ("+" and a number, or a chat ID) as a chat ID.
std::string ChatJid(std::string_view entry);
bool IsGroup(std::string_view chat_id);
bool IsLid(std::string_view chat_id);
// The phone-number JID an @lid chat keeps in ZCONTACTIDENTIFIER, when the
// value is one; else empty.
std::string PhoneOf(std::string_view chat_id, std::string_view identifier);

}  // namespace zk::read_whatsapp_on_this_computer
