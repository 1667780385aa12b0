#include "apps/desktop/flows/chat_names.h"

#include <algorithm>
#include <map>

#include "absl/strings/str_format.h"
#include "apps/desktop/settings/names.h"
#include "common/files.h"
#include "common/fold.h"
#include "common/phone.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

std::string StoreNextStep(std::string_view name) {
  return absl::StrFormat(
      "Run %s setup to find it, or set %s to WhatsApp's ChatStorage.sqlite",
      name, settings::kWhatsAppStore.name);
}

std::string StoreOpenMessage(const Error& e, std::string_view name) {
  const bool absent = e.Is(ErrNoFile) || e.Is(platform::ErrIsFolder);
  return absent ? e.Message() + ". " + StoreNextStep(name) : e.Message();
}

namespace {

// The newest first, each chat once.
void mergeNewestFirst(std::vector<wa::ChatLine>& all,
                      std::vector<wa::ChatLine> more) {
  for (wa::ChatLine& c : more) {
    const bool seen =
        std::any_of(all.begin(), all.end(),
                    [&](const wa::ChatLine& a) { return a.id == c.id; });
    if (!seen) all.push_back(std::move(c));
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const wa::ChatLine& a, const wa::ChatLine& b) {
                     return a.last_at > b.last_at;
                   });
}

Result<ChatAnswer> resolveText(const Context& ctx, wa::Look& look,
                               std::string_view typed);

// Nothing matched a number written without its country where the country
// cannot be told.
ChatProblem noCountry(std::string_view typed) {
  return ChatProblem{ChatProblem::Kind::kNoCountry,
                     std::string(TrimSpace(WithoutDirectionMarks(typed))),
                     {},
                     false};
}

bool noMatch(const ChatAnswer& a) {
  const ChatProblem* p = std::get_if<ChatProblem>(&a);
  return p && p->kind == ChatProblem::Kind::kNoMatch;
}

}  // namespace

std::optional<std::vector<std::string>> TypedNumberForms(
    std::string_view typed, std::string_view account) {
  if (!NumberText(typed)) return std::nullopt;
  Result<std::string> digits = ReadPhoneNumber(typed, account);
  if (!digits.Ok()) return std::nullopt;
  return SameNumberForms(*digits);
}

Result<ChatsAnswer> FindChats(const Context& ctx, wa::Look& look,
                              std::string_view typed,
                              std::string_view account) {
  const std::optional<std::string> text = NumberText(typed);
  if (!text) {
    Result<std::vector<wa::ChatLine>> found = look.Find(ctx, typed);
    if (!found.Ok()) return found.Error();
    return ChatsAnswer(std::move(*found));
  }
  std::vector<wa::ChatLine> all;
  if (std::optional<std::vector<std::string>> forms =
          TypedNumberForms(typed, account)) {
    for (const std::string& form : *forms) {
      Result<std::vector<wa::ChatLine>> found = look.Find(ctx, "+" + form);
      if (!found.Ok()) return found.Error();
      mergeNewestFirst(all, std::move(*found));
    }
  }
  if (!all.empty()) return ChatsAnswer(std::move(all));
  // Not a whole number, or none keyed by it: the digits as part of one,
  // and the start of one dialled at home as the start of its international
  // digits ("0510" is "972510" in Israel).
  Result<std::vector<wa::ChatLine>> part = look.Find(ctx, *text);
  if (part.Ok() && (*text)[0] != '+') {
    const std::string start = InternationalStart(*text, account);
    if (!start.empty()) {
      Result<std::vector<wa::ChatLine>> more = look.Find(ctx, "+" + start);
      if (!more.Ok()) return more.Error();
      mergeNewestFirst(*part, std::move(*more));
    }
  }
  if (!part.Ok()) return part.Error();
  if (part->empty()) {
    if (Result<std::string> n = ReadPhoneNumber(typed, account);
        !n.Ok() && n.Error().Is(ErrNoCountry)) {
      return ChatsAnswer(noCountry(typed));
    }
  }
  return ChatsAnswer(std::move(*part));
}

Result<ChatAnswer> ResolveChat(const Context& ctx, wa::Look& look,
                               std::string_view typed,
                               std::string_view account) {
  const std::optional<std::string> text = NumberText(typed);
  if (!text) return resolveText(ctx, look, typed);
  // A number in any usual form is the whole number it reads as, under each
  // form WhatsApp may key it by; else its digits are part of a number, or
  // the start of one dialled at home (the start of its international
  // digits).
  Result<std::string> digits = ReadPhoneNumber(typed, account);
  std::optional<ChatAnswer> first;
  if (digits.Ok()) {
    for (const std::string& form : SameNumberForms(*digits)) {
      Result<ChatAnswer> a = resolveText(ctx, look, "+" + form);
      if (!a.Ok() || !noMatch(*a)) return a;
      if (!first) first = *a;
    }
  }
  Result<ChatAnswer> part = resolveText(ctx, look, *text);
  if (!part.Ok() || !noMatch(*part)) return part;
  if (const std::string start = InternationalStart(*text, account);
      !start.empty()) {
    Result<ChatAnswer> a = resolveText(ctx, look, start);
    if (!a.Ok() || !noMatch(*a)) return a;
  }
  if (!digits.Ok() && digits.Error().Is(ErrNoCountry)) {
    return ChatAnswer(noCountry(typed));
  }
  return first ? *first : *part;
}

namespace {

Result<ChatAnswer> resolveText(const Context& ctx, wa::Look& look,
                               std::string_view typed) {
  // A name copied from this program's own output may carry the direction
  // marks it wraps right-to-left names in.
  const std::string text(TrimSpace(WithoutDirectionMarks(typed)));
  // Which chat the text means does not depend on the order of the chats,
  // so it is decided on their names alone; only an ambiguity, which lists
  // the chats, reads them in the order of the chat list.
  Result<std::vector<wa::ChatLine>> found = look.FindNames(ctx, text);
  if (!found.Ok()) return found.Error();
  std::vector<wa::ChatLine> exact;
  const bool number = wa::IsNumber(text);
  const std::string digits =
      !text.empty() && text[0] == '+' ? text.substr(1) : text;
  const std::string want_id = digits + "@" + std::string(wa::kPersonSuffix);
  const std::string folded = SearchFold(text);
  for (const wa::ChatLine& c : *found) {
    const bool match = number ? c.id == want_id || c.phone == want_id
                              : SearchFold(TrimSpace(c.name)) == folded;
    if (match) exact.push_back(c);
  }
  const bool plus = !text.empty() && text[0] == '+';
  const bool part_of_number = plus && exact.empty() && !found->empty();
  if (plus && !part_of_number) *found = exact;
  if (found->empty()) {
    return ChatAnswer(
        ChatProblem{ChatProblem::Kind::kNoMatch, text, {}, false});
  }
  if (found->size() == 1 && !part_of_number) {
    return ChatAnswer(ChatFound{(*found)[0].id, {}});
  }
  if (exact.size() == 1) return ChatAnswer(ChatFound{exact[0].id, {}});
  if (number && exact.size() > 1) {
    // Every exact match keeps this very number: one person's chats, newest
    // first in the chat list.
    Result<std::vector<wa::ChatLine>> same = look.Find(ctx, want_id);
    if (!same.Ok()) return same.Error();
    if (!same->empty()) {
      std::string id = (*same)[0].id;
      return ChatAnswer(ChatFound{std::move(id), std::move(*same)});
    }
  }
  Result<std::vector<wa::ChatLine>> listed = look.Find(ctx, text);
  if (!listed.Ok()) return listed.Error();
  ChatProblem ambiguous{
      ChatProblem::Kind::kAmbiguous, text, {}, part_of_number};
  for (const wa::ChatLine& c : *listed) {
    const bool is_exact =
        std::any_of(exact.begin(), exact.end(),
                    [&](const wa::ChatLine& e) { return e.id == c.id; });
    if (!(plus && !part_of_number) || is_exact) {
      ambiguous.matches.push_back(c);
    }
  }
  return ChatAnswer(std::move(ambiguous));
}

}  // namespace

}  // namespace zk::desktop
