/*
 * ParseDigits does the reading for every function here; the others check the sign, the length or
 * the first digit before calling it.
 */
#include "common/numbers.h"

namespace zk {

namespace {

inline constexpr std::size_t kMaxPhoneDigits = 15;

}  // namespace

std::optional<std::uint64_t> ParseDigits(std::string_view s,
                                         std::uint64_t max) {
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `n` cannot overflow: with max 25 and n 2, a 5 passes because
    // (25 - 5) / 10 is 2, but a 6 gives 1 and is refused.
    if (n > (max - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::optional<std::int64_t> ParseSignedDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const std::optional<std::uint64_t> n = ParseDigits(s);
  if (!n) return std::nullopt;
  // The default limit is INT64_MAX, so neither this cast nor the negation can overflow.
  const auto v = static_cast<std::int64_t>(*n);
  return negative ? -v : v;
}

bool NumberDigits(std::string_view s, std::size_t min) {
  // With `min` above 0, the length test keeps s[0] from being read on an empty text.
  if (s.size() < min || s.size() > kMaxPhoneDigits || s[0] == '0') {
    return false;
  }
  return ParseDigits(s, UINT64_MAX).has_value();
}

bool PhoneNumber(std::string_view s) {
  return !s.empty() && s[0] == '+' && NumberDigits(s.substr(1), 7);
}

bool WholeNumber(std::string_view s) {
  return !s.empty() && s[0] == '+' && NumberDigits(s.substr(1), 8);
}

}  // namespace zk
