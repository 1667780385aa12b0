/*
 * Checks the exact text that the output functions give, down to spaces, dots and invisible marks.
 * The earlier tests take the small text functions one at a time, and the later ones build chat,
 * message and call records and compare the finished lines, in which those same pieces meet. The
 * tests share only constants: a UTC zone, one fixed instant and an Arabic name, so results do not
 * depend on the machine's clock or local zone. Calls that show one chat return a heading and a
 * blank line before the first message, while calls across chats start with a message.
 */
#include "apps/desktop/output/lines.h"

#include <gtest/gtest.h>

namespace zk::desktop {
namespace {

namespace wa = read_whatsapp_on_this_computer;

using wa::CallLine;
using wa::ChatLine;
using wa::MessageLine;

const absl::TimeZone kUTC = absl::UTCTimeZone();
// Serves both as the current time and as the time of most records, so their dates come out as "Mar
// 7" with no year.
const absl::Time kNow =
    absl::FromCivil(absl::CivilSecond(2026, 3, 7, 9, 5, 0), kUTC);
const std::string kArabic = "\u0643\u0631\u064a\u0645";
// Three marks are added to four letters, so the string holds seven characters while its shown
// width must stay 4.
const std::string kIsolatedArabic = "\u2068" + kArabic + "\u2069\u200e";

TEST(VisibleTest, ControlsBecomeHarmlessAndTheRestStays) {
  struct Case {
    std::string in;
    LineFeeds feeds;
    std::string want;
  };
  // The NUL case passes its length, 3, because a string built from the bare literal would end at
  // "a". The bytes C2 9B are valid UTF-8 for one C1 control, so they give one U+FFFD, not two; the
  // literal is split after them because the "1" would otherwise be read as part of the hex escape.
  // FF can never occur in UTF-8. With kKeep the line feed stays, but the carriage return is still
  // made visible.
  const Case cases[] = {
      {"plain \u05d3\u05e0\u05d4 \U0001F600", LineFeeds::kShow,
       "plain \u05d3\u05e0\u05d4 \U0001F600"},
      {std::string("a\0b", 3), LineFeeds::kShow, "a\u2400b"},
      {"\x1b[31m\x07\x7f", LineFeeds::kShow, "\u241b[31m\u2407\u2421"},
      {"one\ntwo", LineFeeds::kShow, "one\u240atwo"},
      {"one\ntwo\r", LineFeeds::kKeep, "one\ntwo\u240d"},
      {"\xc2\x9b"
       "1m \xff",
       LineFeeds::kShow, "\ufffd1m \ufffd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Visible(c.in, c.feeds), c.want);
  }
}

// Zero takes the plural, as two does.
TEST(HumanTest, CountLine) {
  EXPECT_EQ(CountLine(0, "chat", "chats"), "0 chats");
  EXPECT_EQ(CountLine(1, "chat", "chats"), "1 chat");
  EXPECT_EQ(CountLine(2, "chat", "chats"), "2 chats");
}

TEST(HumanTest, IsolateOnlyRightToLeftScripts) {
  EXPECT_EQ(Isolate(kArabic), kIsolatedArabic);
  // One Hebrew letter is enough to isolate the whole text, Latin part included.
  EXPECT_EQ(Isolate("Dana \u05d3"), "\u2068Dana \u05d3\u2069\u200e");
  EXPECT_EQ(Isolate("\u0710"), "\u2068\u0710\u2069\u200e");  // Syriac
  EXPECT_EQ(Isolate("\u0780"), "\u2068\u0780\u2069\u200e");  // Thaana
  // A combining mark alone belongs to no script of its own.
  EXPECT_EQ(Isolate("a\u064b"), "a\u064b");
  EXPECT_EQ(Isolate("Ann"), "Ann");
  // Width counts characters, not bytes: the isolated name is 4 without its three marks, and the
  // emoji, four bytes in UTF-8, counts as one beside the "x".
  EXPECT_EQ(ShownWidth(kIsolatedArabic), 4u);
  EXPECT_EQ(ShownWidth("\U0001F600x"), 2u);
}

TEST(HumanTest, OneLine) {
  struct Case {
    std::string in;
    std::string want;
  };
  // A carriage return with its line feed is one break, while two line feeds give two slashes.
  // No-break spaces collapse like ordinary ones, and the ends are trimmed, so a lone break leaves
  // "/". The limit applies after collapsing: 89 x's, one space and "y" make 91 characters, so the
  // first 90 are kept, the space among them, and "…" is added as a 91st. The Hebrew case shows
  // that characters are counted: one letter and 89 b's fill the 90, though the letter takes two
  // bytes.
  const Case cases[] = {
      {"a\r\nb", "a / b"},
      {"a\n\nb", "a / / b"},
      {"a\tb\u00a0\u00a0c", "a b c"},
      {"  \t\u00a0 ", ""},
      {" \n ", "/"},
      {std::string(90, 'x'), std::string(90, 'x')},
      {std::string(200, 'x'), std::string(90, 'x') + "\u2026"},
      {std::string(89, 'x') + "   y", std::string(89, 'x') + " \u2026"},
      {"\u05d0" + std::string(95, 'b'),
       "\u05d0" + std::string(89, 'b') + "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(OneLine(c.in), c.want);
  }
}

TEST(HumanTest, DisplayNameAndSaid) {
  // A name of nothing but white space counts as no name. The ID then stands in: a phone address
  // loses its server part and gains "+", while group and @lid IDs stay whole.
  EXPECT_EQ(DisplayName("  ", "15551234@s.whatsapp.net"), "+15551234");
  EXPECT_EQ(DisplayName("", "1-2@g.us"), "1-2@g.us");
  EXPECT_EQ(DisplayName("", "7@lid"), "7@lid");
  // The blank check does not trim a name that is used, so its outer spaces survive.
  EXPECT_EQ(DisplayName(" Ann ", "1@s.whatsapp.net"), " Ann ");
  EXPECT_EQ(DisplayName(kArabic, "1@s.whatsapp.net"), kIsolatedArabic);
  EXPECT_EQ(Said("picture", ""), "[picture]");
  // The kind "text" has no label to fall back on, so blank text gives an empty string where an
  // empty picture still gives "[picture]".
  EXPECT_EQ(Said("text", "   "), "");
  EXPECT_EQ(Said("text", "a\nb"), "a / b");
}

TEST(HumanTest, ChatLinesWithLimitAndShowingNote) {
  std::vector<ChatLine> chats;
  ChatLine a;
  a.id = "1@s.whatsapp.net";
  a.name = "Ann";
  a.kind = wa::ChatKind::kPerson;
  a.unread = 2;
  a.archived = true;
  // 65 minutes ago, shown as "1h 05m" in the age column.
  a.last_at = kNow - absl::Hours(1) - absl::Minutes(5);
  a.last_from_me = true;
  a.last_kind = "picture";
  chats.push_back(a);
  // This chat has no name and no last message: its ID is shown, the age column is ten spaces, and
  // no second line follows it.
  ChatLine g;
  g.id = "9@g.us";
  g.kind = wa::ChatKind::kGroup;
  chats.push_back(g);
  chats.push_back(g);
  // The limit of 2 drops the third chat, and the note after the caller's count line names the
  // limit that would show all three. The unread count of 2 appears only as the word "unread".
  EXPECT_EQ(ChatLines(chats, kNow, 2, "3 chats"),
            (std::vector<std::string>{
                "  1h 05m  Ann \u00b7 unread \u00b7 archived",
                "          you: [picture]", "          9@g.us \u00b7 group",
                "3 chats (showing 2; add --limit 3 for all)"}));
  EXPECT_EQ(ChatLines({}, kNow, 50, "0 chats"),
            std::vector<std::string>{"0 chats"});
}

// Notices and group events are nobody's words; the kinds real stores hold
// have names; an @lid chat shows its number.
TEST(HumanTest, NoticesKindsAndLidChats) {
  const absl::Time t = kNow;
  const std::string lid = "98765@lid";
  // None of these rows has a chat name and the ID is an @lid, so the heading must show the phone
  // number instead. The first kind is a notice and names no sender; the sender "me" becomes "You".
  std::vector<MessageLine> read = {
      {t, lid, "", "", "kind_10", "", "972501234567@s.whatsapp.net"},
      {t, lid, "", "+972501234567", "kind_5", "",
       "972501234567@s.whatsapp.net"},
      {t, lid, "", "me", "kind_14", "", "972501234567@s.whatsapp.net"},
  };
  EXPECT_EQ(MessageLines(read, kUTC, kNow, {}),
            (std::vector<std::string>{
                "Chat with +972 50-123-4567", "", "Mar 7 09:05  \u00b7 notice",
                "Mar 7 09:05  +972 50-123-4567: [location]",
                "Mar 7 09:05  You: [deleted]"}));
  // The final 1 in the first row is its event type, which lets the text be shown as the new
  // subject. The second row has no event type and can only be called a group event.
  std::vector<MessageLine> group = {
      {t, "9@g.us", "Team", "", "system", "New name", "", "", "", 1},
      {t, "9@g.us", "Team", "", "system", ""},
      {t, "9@g.us", "Team", "+4477", "kind_46", ""},
  };
  // Across chats with an empty search text: no heading, and each line carries its chat's name in
  // brackets, notices too.
  EXPECT_EQ(MessageLines(group, kUTC, kNow, {true, ""}),
            (std::vector<std::string>{
                "Mar 7 09:05  [Team] \u00b7 group subject: New name",
                "Mar 7 09:05  [Team] \u00b7 group event",
                "Mar 7 09:05  [Team] +4477: [poll]"}));
  ChatLine channel;
  channel.id = "120363777@newsletter";
  channel.name = "News";
  channel.kind = wa::ChatKind::kChannel;
  ChatLine person;
  person.id = lid;
  // The phone address takes the place of the @lid ID in the chat list as well.
  person.phone = "972501234567@s.whatsapp.net";
  EXPECT_EQ(
      ChatLines({channel, person}, kNow, 50, "2 chats"),
      (std::vector<std::string>{"          News \u00b7 channel",
                                "          +972 50-123-4567", "2 chats"}));
}

TEST(HumanTest, MessageLinesForOneChatAndAcross) {
  const absl::Time t = kNow;
  // The sender's number matches the chat's own ID, so the line shows the chat's name, Ann, rather
  // than +15551234.
  std::vector<MessageLine> read = {
      {t, "15551234@s.whatsapp.net", "Ann", "+15551234", "text", "hello"},
      {t, "15551234@s.whatsapp.net", "Ann", "me", "picture", ""},
  };
  EXPECT_EQ(
      MessageLines(read, kUTC, kNow, {}),
      (std::vector<std::string>{"Chat with Ann", "", "Mar 7 09:05  Ann: hello",
                                "Mar 7 09:05  You: [picture]"}));
  std::vector<MessageLine> across = {
      {t, "15551234@s.whatsapp.net", "Ann", "+15551234", "text", "from ann"},
      {t, "15551234@s.whatsapp.net", "Ann", "me", "text", "to ann"},
      {t, "9@g.us", "Team", "+4477", "text", "in group"},
  };
  // A line from Ann in her own chat needs no bracket, since the sender already names the chat.
  // "You" and a group member's number do not tell which chat it is, so those lines get one.
  EXPECT_EQ(MessageLines(across, kUTC, kNow, {true, ""}),
            (std::vector<std::string>{"Mar 7 09:05  Ann: from ann",
                                      "Mar 7 09:05  [Ann] You: to ann",
                                      "Mar 7 09:05  [Team] +4477: in group"}));
  // With no messages even the heading is left out.
  EXPECT_TRUE(MessageLines({}, kUTC, kNow, {}).empty());
  const absl::TimeZone bkk = [] {
    absl::TimeZone z;
    absl::LoadTimeZone("Asia/Bangkok", &z);
    return z;
  }();
  // Bangkok is seven hours ahead of UTC, so 09:05 becomes 16:05 on the same day.
  EXPECT_EQ(ShortTime(kNow, bkk, kNow), "Mar 7 16:05");
  EXPECT_EQ(ShortDate(kNow, bkk, kNow), "Mar 7");
}

TEST(HumanTest, CallLine) {
  CallLine c;
  c.at = kNow;
  c.incoming = true;
  c.missed = true;
  c.video = true;
  // A call without people ends in "unknown", and this missed one shows no length.
  EXPECT_EQ(FormatCallLine(kUTC, kNow, c),
            "Mar 7 09:05  missed incoming video call \u00b7 unknown");
  c = CallLine{};
  c.at = kNow;
  c.seconds = 59;
  // People and names are matched by position: the first has a name, the second has an empty one
  // and falls back to its ID.
  c.people = {"+1555", "7@lid"};
  c.names = {"Ann", ""};
  EXPECT_EQ(FormatCallLine(kUTC, kNow, c),
            "Mar 7 09:05  outgoing call, 0m 59s \u00b7 Ann, 7@lid");
  // 4500 seconds stay as 75 minutes; minutes do not roll over into hours.
  c.seconds = 75 * 60;
  c.people = {"1@s.whatsapp.net"};
  c.names = {""};
  EXPECT_EQ(FormatCallLine(kUTC, kNow, c),
            "Mar 7 09:05  outgoing call, 75m 00s \u00b7 +1");
}

// Read shows a message whole: its line feeds kept as lines under its
// first, control characters still visible; reactions follow it.
TEST(HumanTest, ReadShowsMessagesWholeWithTheirReactions) {
  // Later lines are indented by 25 spaces, the width of "Mar 7 09:05  Dana Cohen: ", so they start
  // under the first word. The carriage return goes with its line feed, and the line feed after it
  // leaves an empty line without indent. The escape character becomes a visible symbol.
  MessageLine m{kNow,
                "15551234@s.whatsapp.net",
                "Dana Cohen",
                "+15551234",
                "text",
                "I want 2 sofas.\nDeliver on Sunday\r\n\nMy address is Herzl "
                "12, apt 4.\x1b[2J"};
  // Both reactions share one line after the text, joined by a dot, with the same indent.
  m.reactions = {{"\U0001F44D", "me", "You"},
                 {"\u2764\ufe0f", "15551234@s.whatsapp.net", "Dana Cohen"}};
  EXPECT_EQ(MessageLines({m}, kUTC, kNow, {}),
            (std::vector<std::string>{
                "Chat with Dana Cohen", "",
                "Mar 7 09:05  Dana Cohen: I want 2 sofas.",
                "                         Deliver on Sunday", "",
                "                         My address is Herzl 12, apt "
                "4.\u241b[2J",
                "                         \U0001F44D You \u00b7 \u2764\ufe0f "
                "Dana Cohen"}));
}

// Search shows the window around what it found, at most 90 characters,
// with "…" where it cuts.
TEST(HumanTest, SearchShowsWhereItFound) {
  const std::string start(100, 'a');
  struct Case {
    std::string text, found, want;
  };
  // The marks count toward the 90 here, unlike in OneLine. In the second case "…", 58 a's and the
  // 31 characters from " My" on make 90, the window reaching back because the text ends soon after
  // the match. With plenty on both sides it is 1 + 24 + 7 + 57 + 1. An absent word gives 89
  // characters from the start and "…".
  const Case cases[] = {
      {"short text with Herzl", "herzl", "short text with Herzl"},
      {start + " My address is Herzl 12, apt 4.", "HERZL",
       "\u2026" + std::string(58, 'a') + " My address is Herzl 12, apt 4."},
      {"Herzl " + start, "herzl", "Herzl " + std::string(83, 'a') + "\u2026"},
      {start + " Herzl " + start, "herzl",
       "\u2026" + std::string(24, 'a') + " Herzl " + std::string(57, 'a') +
           "\u2026"},
      {start, "absent", std::string(89, 'a') + "\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string got = AroundMatch(c.text, c.found);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(ShownWidth(got), kMaxTextRunes);
  }
  MessageLine m{kNow, "1@s.whatsapp.net", "Ann",
                "+1", "picture",          start + " Herzl"};
  // The window alone fills the 90 characters, 1 + 83 + 6; the "[picture]" label comes on top of
  // that.
  EXPECT_EQ(
      MessageLines({m}, kUTC, kNow, {true, "herzl"})[0],
      "Mar 7 09:05  Ann: [picture] \u2026" + std::string(83, 'a') + " Herzl");
}

// The year where a date is in another calendar year than now, in the zone:
// across a new year, one zone still has the old year and the other not.
TEST(HumanTest, TheYearWhereItIsNotThisYear) {
  absl::TimeZone bkk;
  // Stops the test when the zone cannot be loaded, as the Bangkok results below would mean
  // nothing.
  ASSERT_TRUE(absl::LoadTimeZone("Asia/Bangkok", &bkk));
  const absl::Time now =
      absl::FromCivil(absl::CivilSecond(2027, 1, 1, 0, 30, 0), kUTC);
  const absl::Time before = now - absl::Hours(1);  // Dec 31 23:30 UTC
  EXPECT_EQ(ShortTime(before, kUTC, now), "Dec 31 2026 23:30");
  // In Bangkok both instants fall on January 1, 2027, at 06:30 and 07:30, so no year is shown.
  EXPECT_EQ(ShortTime(before, bkk, now), "Jan 1 06:30");
  EXPECT_EQ(ShortDate(before, kUTC, now), "Dec 31 2026");
  // 600 days back is 365 to January 1, 2026 and 235 more to May 11, 2025.
  EXPECT_EQ(ShortDate(now - absl::Hours(24 * 600), kUTC, now), "May 11 2025");
  EXPECT_EQ(ShortTime(now, kUTC, now), "Jan 1 00:30");
}

// Every kind named in text: a caption keeps its kind, newer kinds have
// names, setting and channel events are notices, and group events are
// worded from their type (never "group" in a person's chat).
TEST(HumanTest, KindsAndEvents) {
  struct Case {
    std::string chat, kind, text;
    std::optional<std::int64_t> event;
    std::string want;
  };
  const std::string person = "1@s.whatsapp.net", group = "9@g.us";
  // An event's number decides its wording, and its text is used only where that number calls for
  // it. Type 1 holds the new subject as plain text; type 56 holds JSON, from which new_subject is
  // taken, and text that does not parse gives "group subject changed". An unknown number or none
  // gives "group event" and leaves the words out, whereas in a person's chat a system message
  // shows its own text.
  const Case cases[] = {
      {person,
       "picture",
       "Price list page 2",
       {},
       "Ann: [picture] Price list page 2"},
      {person, "video", "", {}, "Ann: [video]"},
      {person,
       "document",
       "Order form.xlsx",
       {},
       "Ann: [document] Order form.xlsx"},
      {person,
       "kind_46",
       "Which day suits you?",
       {},
       "Ann: [poll] Which day suits you?"},
      {person, "kind_38", "", {}, "Ann: [view once picture]"},
      {person, "kind_54", "", {}, "Ann: [video note]"},
      {person, "kind_27", "Join Sales", {}, "Ann: [group invite] Join Sales"},
      {person, "kind_26", "", {}, "Ann: [product]"},
      {person, "kind_12", "", {}, "Ann: [waiting for this message]"},
      {person, "kind_28", "", {}, "\u00b7 notice"},
      {person,
       "system",
       "Ann's security code changed",
       {},
       "\u00b7 Ann's security code changed"},
      {person, "text", "link text", {}, "Ann: link text"},
      {group, "system", "New name", 1, "\u00b7 group subject: New name"},
      {group, "system",
       "{\"previous_subject\":\"Old\",\"new_subject\":\"Sales 2027\"}", 56,
       "\u00b7 group subject: Sales 2027"},
      {group, "system", "{not json", 56, "\u00b7 group subject changed"},
      {group, "system", "972500000001@s.whatsapp.net", 2,
       "\u00b7 member added"},
      {group, "system", "", 3, "\u00b7 member left"},
      {group, "system", "", 7, "\u00b7 member removed"},
      {group, "system", "", 12, "\u00b7 group created"},
      {group, "system", "", 22, "\u00b7 group description changed"},
      {group, "system", "Some words", 99, "\u00b7 group event"},
      {group, "system", "Some words", {}, "\u00b7 group event"},
      {group, "kind_55", "", {}, "\u00b7 notice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    MessageLine m{kNow, c.chat, c.chat == person ? "Ann" : "Team",
                  "+1", c.kind, c.text};
    m.event_type = c.event;
    // Index 2 skips the heading and the blank line.
    EXPECT_EQ(MessageLines({m}, kUTC, kNow, {})[2], "Mar 7 09:05  " + c.want);
  }
  ChatLine unnamed;
  unnamed.id = "972527654321@s.whatsapp.net";
  // Only the name the person chose is set, so it is shown with "~" ahead of the number.
  unnamed.push_name = "Moshe Store";
  EXPECT_EQ(ChatLines({unnamed}, kNow, 50, "1 chat")[0],
            "          ~Moshe Store");
}

}  // namespace
}  // namespace zk::desktop
