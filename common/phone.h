// Phone numbers as people type and read them: "+972 51-003-1676",
// "051-003-1676" where the country is known, "00 44 7700 900123",
// "(212) 555-0123". One reading serves every place that takes a number, so
// a number copied from the program's own output can always be typed back.
// libphonenumber knows each country's trunk prefix, international prefix
// and grouping.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zk {

// A number written without its country where the country is not known.
inline const Error ErrNoCountry = Error::New("no country code");
// Digits that make no phone number (too few, too many, or no such country
// code where one must be known).
inline const Error ErrNotAPhoneNumber = Error::New("not a phone number");

// The text without what people write between a number's digits (white
// space, no-break spaces included, "-", ".", "(", ")", Unicode dashes and
// direction marks): "+" and digits, or digits alone. nullopt when anything
// else is left, or no digit.
std::optional<std::string> NumberText(std::string_view typed);

// The whole number `typed` means, as its E.164 digits without "+".
// `account` is the salesperson's own number (E.164 digits, with or without
// "+"; may be empty): a number written without "+" or an international
// prefix is read in its country, with or without the trunk prefix. A "+"
// followed by a country code libphonenumber does not know is kept as its
// digits, when there are 7 to 15 of them. Fails with ErrNoCountry (wrapped)
// when the country cannot be told, ErrNotAPhoneNumber (wrapped) otherwise;
// the message says how to write it.
Result<std::string> ReadPhoneNumber(std::string_view typed,
                                    std::string_view account);

// The start of a number typed as it is dialled at home ("0510", the trunk
// prefix and the first digits) as the start of its international digits
// ("972510") in the country of `account`; empty when it does not start
// with that country's trunk prefix or the country is not known.
std::string InternationalStart(std::string_view digits,
                               std::string_view account);

// Every form under which WhatsApp may key this number (E.164 digits without
// "+"): the number itself first, then Brazil's mobile numbers with and
// without the ninth digit, since WhatsApp keeps older accounts without it.
std::vector<std::string> SameNumberForms(std::string_view digits);

// The number (E.164 digits, with or without "+") as WhatsApp shows it,
// "+972 51-003-1676"; "+" and the digits when its country is not known or
// has no numbers of its length.
std::string ShowPhoneNumber(std::string_view digits);

}  // namespace zk
