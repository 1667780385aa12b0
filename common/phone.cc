#include "common/phone.h"

#include <phonenumbers/phonenumberutil.h>

#include "absl/strings/str_format.h"
#include "common/numbers.h"
#include "common/text.h"

namespace zk {

namespace {

namespace pn = i18n::phonenumbers;

constexpr std::size_t kMinDigits = 7;
constexpr std::size_t kMaxDigits = 15;

bool separator(char32_t r) {
  switch (r) {
    case '-':
    case '.':
    case '(':
    case ')':
    case '/':
    case 0x2010:  // hyphen
    case 0x2011:  // non-breaking hyphen
    case 0x2012:  // figure dash
    case 0x2013:  // en dash
    case 0x2212:  // minus sign
      return true;
    default:
      return IsSpace(r) || IsDirectionMark(r);
  }
}

std::string plain(std::string_view digits) {
  return std::string(!digits.empty() && digits[0] == '+' ? digits.substr(1)
                                                         : digits);
}

// The main region of the account's country code, or "" when there is no
// account or libphonenumber knows no such country.
std::string regionOf(std::string_view account) {
  const std::string digits = plain(account);
  if (digits.empty()) return "";
  const pn::PhoneNumberUtil& util = *pn::PhoneNumberUtil::GetInstance();
  pn::PhoneNumber n;
  if (util.Parse("+" + digits, "ZZ", &n) !=
      pn::PhoneNumberUtil::NO_PARSING_ERROR) {
    return "";
  }
  std::string region;
  util.GetRegionCodeForCountryCode(n.country_code(), &region);
  return region == "ZZ" ? "" : region;
}

std::string e164(const pn::PhoneNumber& n) {
  std::string out;
  pn::PhoneNumberUtil::GetInstance()->Format(n, pn::PhoneNumberUtil::E164,
                                             &out);
  return plain(out);
}

Error notANumber(std::string_view typed) {
  return Error::WithCause(
      absl::StrFormat("%s is not a whole phone number: write it as WhatsApp "
                      "shows it, with + and the country code, such as "
                      "+44 7700 900123",
                      Quote(typed)),
      ErrNotAPhoneNumber);
}

}  // namespace

std::optional<std::string> NumberText(std::string_view typed) {
  std::string out;
  bool digit = false;
  for (std::size_t i = 0; i < typed.size();) {
    const Rune r = DecodeRune(typed, i);
    i += r.width;
    if (r.valid && r.rune >= '0' && r.rune <= '9') {
      out += static_cast<char>(r.rune);
      digit = true;
    } else if (r.valid && r.rune == '+' && out.empty()) {
      out += '+';
    } else if (!r.valid || !separator(r.rune)) {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return out;
}

Result<std::string> ReadPhoneNumber(std::string_view typed,
                                    std::string_view account) {
  const std::optional<std::string> text = NumberText(typed);
  const std::string shown(TrimSpace(WithoutDirectionMarks(typed)));
  if (!text) return notANumber(shown);
  const pn::PhoneNumberUtil& util = *pn::PhoneNumberUtil::GetInstance();
  const std::string region = regionOf(account);
  const bool international = (*text)[0] == '+';
  if (!international && region.empty()) {
    if (text->rfind("00", 0) != 0) {
      return Error::WithCause(
          absl::StrFormat("%s has no country code: write it with + and the "
                          "country code, such as +44 7700 900123",
                          Quote(shown)),
          ErrNoCountry);
    }
  }
  // Without a known country, "00" is the international prefix of most of
  // the world.
  const std::string parsed_text =
      !international && region.empty() ? "+" + text->substr(2) : *text;
  pn::PhoneNumber n;
  const auto err = util.Parse(parsed_text, region.empty() ? "ZZ" : region, &n);
  if (err == pn::PhoneNumberUtil::NO_PARSING_ERROR) {
    std::string digits = e164(n);
    if (digits.size() >= kMinDigits && digits.size() <= kMaxDigits) {
      return digits;
    }
  }
  // A country code libphonenumber does not know is taken as written, when
  // the digits have the shape of a number.
  if (parsed_text[0] == '+' &&
      NumberDigits(parsed_text.substr(1), kMinDigits)) {
    return parsed_text.substr(1);
  }
  return notANumber(shown);
}

std::string InternationalStart(std::string_view digits,
                               std::string_view account) {
  const std::string region = regionOf(account);
  if (region.empty() || digits.empty()) return "";
  const pn::PhoneNumberUtil& util = *pn::PhoneNumberUtil::GetInstance();
  std::string trunk;
  util.GetNddPrefixForRegion(region, true, &trunk);
  if (trunk.empty() || digits.substr(0, trunk.size()) != trunk ||
      digits.size() == trunk.size()) {
    return "";
  }
  return std::to_string(util.GetCountryCodeForRegion(region)) +
         std::string(digits.substr(trunk.size()));
}

std::vector<std::string> SameNumberForms(std::string_view digits_in) {
  const std::string digits = plain(digits_in);
  std::vector<std::string> forms{digits};
  // Brazil: 55, a two-digit area code, then a mobile number of nine digits
  // starting with 9, or of eight starting with 6 to 9 (before the ninth
  // digit was added).
  if (digits.rfind("55", 0) == 0 && digits.size() >= 4 && digits[2] != '0' &&
      digits[3] != '0') {
    const std::string area = digits.substr(2, 2);
    const std::string rest = digits.substr(4);
    if (rest.size() == 9 && rest[0] == '9' && rest[1] >= '6') {
      forms.push_back("55" + area + rest.substr(1));
    } else if (rest.size() == 8 && rest[0] >= '6') {
      forms.push_back("55" + area + "9" + rest);
    }
  }
  return forms;
}

std::string ShowPhoneNumber(std::string_view digits_in) {
  const std::string digits = plain(digits_in);
  const pn::PhoneNumberUtil& util = *pn::PhoneNumberUtil::GetInstance();
  pn::PhoneNumber n;
  // A number of a length its country does not have is shown as it is: the
  // grouping would mislead.
  if (util.Parse("+" + digits, "ZZ", &n) !=
          pn::PhoneNumberUtil::NO_PARSING_ERROR ||
      e164(n) != digits ||
      util.IsPossibleNumberWithReason(n) != pn::PhoneNumberUtil::IS_POSSIBLE) {
    return "+" + digits;
  }
  std::string out;
  util.Format(n, pn::PhoneNumberUtil::INTERNATIONAL, &out);
  return out;
}

}  // namespace zk
