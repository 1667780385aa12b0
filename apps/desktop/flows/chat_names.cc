#include "apps/desktop/flows/chat_names.h"

#include <algorithm>
#include <map>

#include "absl/strings/str_format.h"
#include "apps/desktop/output/lines.h"
#include "apps/desktop/settings/names.h"
#include "common/files.h"
#include "common/fold.h"
#include "common/phone.h"
#include "common/text.h"
#include "platform/platform.h"

namespace zk::desktop {

// The reader of WhatsApp's store, whose name every use would repeat.
namespace wa = read_whatsapp_on_this_computer;

std::string storeNextStep(std::string_view name) {
  return absl::StrFormat(
      "Run %s setup to find it, or set %s to WhatsApp's ChatStorage.sqlite",
      name, settings::kWhatsAppStore.name);
}

std::string storeOpenMessage(const Error& e, std::string_view name) {
  const bool absent = e.Is(ErrNoFile) || e.Is(platform::ErrIsFolder);
  return absent ? e.Message() + ". " + storeNextStep(name) : e.Message();
}

std::string otherChatsNote(const std::vector<wa::ChatLine>& newest_first) {
  if (newest_first.size() < 2) return "";
  std::vector<std::string> others;
  for (std::size_t i = 1; i < newest_first.size(); ++i) {
    others.push_back(visible(newest_first[i].id));
  }
  return absl::StrFormat(
      "%s also has %s on this number (%s); this is the one with the newest "
      "message",
      displayName(newest_first[0].name, wa::shownID(newest_first[0])),
      others.size() == 1 ? "an older chat" : "older chats",
      JoinWords(others, ", "));
}

namespace {

const Error errNoMatch = Error::New("no chat matches");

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

Result<std::string> resolveText(const Context& ctx, wa::Look& look,
                                std::string_view typed, std::string_view name,
                                std::string* note);

// Nothing matched a number written without its country where the country
// cannot be told: how to write it.
Error noCountry(std::string_view typed) {
  return Error::WithCause(
      absl::StrFormat("no chat matches %s, which has no country code: write "
                      "it with + and the country code, such as "
                      "+44 7700 900123, or set %s to your own number so that "
                      "numbers of your country may be written as you dial "
                      "them",
                      Quote(TrimSpace(WithoutDirectionMarks(typed))),
                      settings::kWhatsAppAccount.name),
      errNoMatch);
}

}  // namespace

std::optional<std::vector<std::string>> typedNumberForms(
    std::string_view typed, std::string_view account) {
  if (!NumberText(typed)) return std::nullopt;
  Result<std::string> digits = ReadPhoneNumber(typed, account);
  if (!digits.ok()) return std::nullopt;
  return SameNumberForms(*digits);
}

Result<std::vector<wa::ChatLine>> findChats(const Context& ctx, wa::Look& look,
                                            std::string_view typed,
                                            std::string_view account) {
  const std::optional<std::string> text = NumberText(typed);
  if (!text) return look.Find(ctx, typed);
  std::vector<wa::ChatLine> all;
  if (std::optional<std::vector<std::string>> forms =
          typedNumberForms(typed, account)) {
    for (const std::string& form : *forms) {
      Result<std::vector<wa::ChatLine>> found = look.Find(ctx, "+" + form);
      if (!found.ok()) return found.error();
      mergeNewestFirst(all, std::move(*found));
    }
  }
  if (!all.empty()) return all;
  // Not a whole number, or none keyed by it: the digits as part of one,
  // and the start of one dialled at home as the start of its international
  // digits ("0510" is "972510" in Israel).
  Result<std::vector<wa::ChatLine>> part = look.Find(ctx, *text);
  if (part.ok() && (*text)[0] != '+') {
    const std::string start = InternationalStart(*text, account);
    if (!start.empty()) {
      Result<std::vector<wa::ChatLine>> more = look.Find(ctx, "+" + start);
      if (!more.ok()) return more.error();
      mergeNewestFirst(*part, std::move(*more));
    }
  }
  if (part.ok() && part->empty()) {
    if (Result<std::string> n = ReadPhoneNumber(typed, account);
        !n.ok() && n.error().Is(ErrNoCountry)) {
      return noCountry(typed);
    }
  }
  return part;
}

Result<std::string> resolveChat(const Context& ctx, wa::Look& look,
                                std::string_view typed, std::string_view name,
                                std::string_view account, std::string* note) {
  const std::optional<std::string> text = NumberText(typed);
  if (!text) return resolveText(ctx, look, typed, name, note);
  // A number in any usual form is the whole number it reads as, under each
  // form WhatsApp may key it by; else its digits are part of a number, or
  // the start of one dialled at home (the start of its international
  // digits).
  Result<std::string> digits = ReadPhoneNumber(typed, account);
  std::optional<Error> first;
  if (digits.ok()) {
    for (const std::string& form : SameNumberForms(*digits)) {
      Result<std::string> id = resolveText(ctx, look, "+" + form, name, note);
      if (id.ok() || !id.error().Is(errNoMatch)) return id;
      if (!first) first = id.error();
    }
  }
  Result<std::string> part = resolveText(ctx, look, *text, name, note);
  if (part.ok() || !part.error().Is(errNoMatch)) return part;
  if (const std::string start = InternationalStart(*text, account);
      !start.empty()) {
    Result<std::string> id = resolveText(ctx, look, start, name, note);
    if (id.ok() || !id.error().Is(errNoMatch)) return id;
  }
  if (!digits.ok() && digits.error().Is(ErrNoCountry)) return noCountry(typed);
  return first ? Result<std::string>(*first) : part;
}

namespace {

Result<std::string> resolveText(const Context& ctx, wa::Look& look,
                                std::string_view typed, std::string_view name,
                                std::string* note) {
  // A name copied from this program's own output may carry the direction
  // marks it wraps right-to-left names in.
  const std::string text(TrimSpace(WithoutDirectionMarks(typed)));
  // Which chat the text means does not depend on the order of the chats,
  // so it is decided on their names alone; only an ambiguity, which lists
  // the chats, reads them in the order of the chat list.
  Result<std::vector<wa::ChatLine>> found = look.FindNames(ctx, text);
  if (!found.ok()) return found.error();
  std::vector<wa::ChatLine> exact;
  const bool number = wa::IsNumber(text);
  const std::string digits =
      !text.empty() && text[0] == '+' ? text.substr(1) : text;
  const std::string want_id = digits + "@" + std::string(wa::personSuffix);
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
    return Error::WithCause(
        absl::StrFormat("no chat matches %s. To list every chat: %s wp find",
                        Quote(text), name),
        errNoMatch);
  }
  if (found->size() == 1 && !part_of_number) return (*found)[0].id;
  if (exact.size() == 1) return exact[0].id;
  if (number && exact.size() > 1) {
    // Every exact match keeps this very number: one person's chats, newest
    // first in the chat list.
    Result<std::vector<wa::ChatLine>> same = look.Find(ctx, want_id);
    if (!same.ok()) return same.error();
    if (!same->empty()) {
      if (note) *note = otherChatsNote(*same);
      return (*same)[0].id;
    }
  }
  Result<std::vector<wa::ChatLine>> listed = look.Find(ctx, text);
  if (!listed.ok()) return listed.error();
  found->clear();
  for (const wa::ChatLine& c : *listed) {
    const bool is_exact =
        std::any_of(exact.begin(), exact.end(),
                    [&](const wa::ChatLine& e) { return e.id == c.id; });
    if (!(plus && !part_of_number) || is_exact) found->push_back(c);
  }
  std::string msg = countLine(static_cast<std::int64_t>(found->size()),
                              "chat matches", "chats match") +
                    " \"" + text + "\":";
  // Chats that share a display name are told apart by their numbers.
  std::vector<std::string> shown;
  std::map<std::string, int> times;
  std::vector<std::string> numbers;
  std::map<std::string, int> numbered;
  for (const wa::ChatLine& c : *found) {
    shown.push_back(chatName(c.name, c.push_name, wa::shownID(c)));
    ++times[shown.back()];
    numbers.push_back(personName(wa::handle(wa::shownID(c))));
    ++numbered[shown.back() + "\n" + numbers.back()];
  }
  for (std::size_t i = 0; i < found->size() && i < maxSuggested; ++i) {
    msg += "\n  " + shown[i];
    if (times[shown[i]] > 1) {
      // The same name and number twice is one person's two chats: their
      // IDs tell them apart.
      const std::string& its_number = numbers[i];
      msg += " (" + its_number +
             (numbered[shown[i] + "\n" + its_number] > 1
                  ? " \u00b7 " + visible((*found)[i].id)
                  : "") +
             ")";
    }
  }
  if (found->size() > maxSuggested) msg += "\n  \u2026";
  msg += part_of_number ? "\nUse the whole number, or more of the name"
                        : "\nUse more of the name, or the number";
  return Error::New(msg);
}

}  // namespace

}  // namespace zk::desktop
