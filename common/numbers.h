// Numbers as people and files write them: plain decimal digits, and phone
// numbers in the international form. Every reader of such numbers in the
// program uses these, so they mean the same everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zk {

// A run of ASCII decimal digits and nothing else (no sign, no blank), as a
// number no greater than `max`; nullopt for anything else.
std::optional<std::uint64_t> ParseDigits(std::string_view s,
                                         std::uint64_t max = INT64_MAX);
// The same with an optional leading "+" or "-", within the range of a
// signed 64-bit number.
std::optional<std::int64_t> ParseSignedDecimal(std::string_view s);

// Phone numbers: "+", then the country code and the number, the first digit
// not 0, at most 15 digits (E.164).
// A number in the settings, such as the salesperson's own: 7 to 15 digits.
bool PhoneNumber(std::string_view s);
// A number typed on the command line to send to: 8 to 15 digits, one more
// than the settings accept, so a short typo is not taken for a number.
bool WholeNumber(std::string_view s);
// The digits of a phone number alone: `min` to 15 of them, the first not 0.
bool NumberDigits(std::string_view s, std::size_t min);

}  // namespace zk
