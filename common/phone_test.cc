/*
 * Checks the phone helpers mostly through tables of what a person typed, the account's own number
 * and the digits or error expected. The account supplies the country when the typed number has
 * none, so a number read with an empty account must carry its own country code. Numbers read come
 * back as bare digits, while numbers shown start with a plus, and one test sends the shown form
 * back through the reader to prove that the two agree.
 */
#include "common/phone.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

// Numbers as people type them, read in the country of the account where
// they have none.
TEST(PhoneTest, ReadsEveryUsualForm) {
  struct Case {
    const char* typed;
    const char* account;
    const char* want;
  };
  // Where the account gives the country, a trunk 0 is dropped before the country code goes on:
  // 07700 900123 with a +44 account gives 44 and 7700900123.
  const Case cases[] = {
      // Israel: international, trunk prefix, neither, direction marks and
      // no-break hyphens as a copied number carries them.
      {"+972 51-003-1676", "", "972510031676"},
      {"051-003-1676", "+972500000001", "972510031676"},
      {"0510031676", "+972500000001", "972510031676"},
      {"51-003-1676", "+972500000001", "972510031676"},
      {"\u200E+972\u00A051\u2011003\u20111676\u200F", "", "972510031676"},
      {"00972 51 003 1676", "", "972510031676"},
      // The United Kingdom, the United States, Germany, Brazil, India.
      {"07700 900123", "+447700900001", "447700900123"},
      {"+44 (0) 7700 900123", "", "447700900123"},
      {"(212) 555-0123", "+19198887386", "12125550123"},
      {"+1 (212) 555-0123", "", "12125550123"},
      {"212.555.0123", "+19198887386", "12125550123"},
      {"0151 23456789", "+4930123456", "4915123456789"},
      {"+49 151 23456789", "", "4915123456789"},
      {"(11) 98765-4321", "+5511912345678", "5511987654321"},
      {"+55 11 98765-4321", "", "5511987654321"},
      {"098765 43210", "+919876500000", "919876543210"},
      {"+91 98765 43210", "", "919876543210"},
      // A country code no country has is kept as written.
      {"+999 812 345 678", "", "999812345678"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = ReadPhoneNumber(c.typed, c.account);
    ASSERT_TRUE(got.Ok()) << c.typed << ": " << got.Error().Message();
    EXPECT_EQ(*got, c.want) << c.typed;
  }
}

TEST(PhoneTest, RefusesWhatIsNoWholeNumber) {
  struct Case {
    const char* typed;
    const char* account;
    const Error* want;
    const char* says;
  };
  // The +999 account has a code no country uses, so it can't lend a country to (212) 555-0123.
  const Case cases[] = {
      {"051-003-1676", "", &ErrNoCountry, "with + and the country code"},
      {"(212) 555-0123", "+999812345678", &ErrNoCountry, "no country code"},
      {"+1 555", "", &ErrNotAPhoneNumber, "not a whole phone number"},
      {"+0972510031676", "", &ErrNotAPhoneNumber, "not a whole phone number"},
      {"Dana 051", "+972500000001", &ErrNotAPhoneNumber, "\"Dana 051\""},
  };
  for (const Case& c : cases) {
    Result<std::string> got = ReadPhoneNumber(c.typed, c.account);
    ASSERT_FALSE(got.Ok()) << c.typed << " read as " << *got;
    EXPECT_TRUE(got.Error().Is(*c.want)) << got.Error().Message();
    EXPECT_NE(got.Error().Message().find(c.says), std::string::npos)
        << got.Error().Message();
  }
}

TEST(PhoneTest, NumberTextKeepsOnlyPlusAndDigits) {
  // A plus between digits is refused, as are letters and text without a digit.
  EXPECT_EQ(NumberText(" +972 (51) 003-1676 "), "+972510031676");
  EXPECT_EQ(NumberText("1234"), "1234");
  EXPECT_EQ(NumberText("Dana"), std::nullopt);
  EXPECT_EQ(NumberText("12+34"), std::nullopt);
  EXPECT_EQ(NumberText(" - "), std::nullopt);
}

// What the program shows can be typed back.
TEST(PhoneTest, ShowsNumbersAsWhatsAppDoesAndReadsThemBack) {
  struct Case {
    const char* digits;
    const char* shown;
  };
  const Case cases[] = {
      {"972510031676", "+972 51-003-1676"},
      {"+19198887386", "+1 919-888-7386"},
      {"447700900123", "+44 7700 900123"},
      {"5511987654321", "+55 11 98765-4321"},
      {"999812345678", "+999812345678"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowPhoneNumber(c.digits), c.shown);
    // The empty account means the shown text alone has to name the country.
    Result<std::string> back = ReadPhoneNumber(ShowPhoneNumber(c.digits), "");
    ASSERT_TRUE(back.Ok()) << c.shown;
    // The reader returns digits without a plus, so one is put on both sides unless the row already
    // has it: +19198887386 is compared as it stands.
    EXPECT_EQ("+" + *back, ShowPhoneNumber(c.digits)[0] == '+' &&
                                   std::string(c.digits)[0] == '+'
                               ? std::string(c.digits)
                               : "+" + std::string(c.digits));
  }
}

TEST(PhoneTest, TheStartOfANumberAsDialledAtHome) {
  // The leading 0 is replaced by the account's country code: 0510 becomes 972 and 510. Without an
  // account, without the 0, or with nothing after it, the result is empty.
  EXPECT_EQ(InternationalStart("0510", "+972500000001"), "972510");
  EXPECT_EQ(InternationalStart("07700", "+447700900001"), "447700");
  EXPECT_EQ(InternationalStart("0510", ""), "");
  EXPECT_EQ(InternationalStart("510", "+972500000001"), "");
  EXPECT_EQ(InternationalStart("0", "+972500000001"), "");
}

TEST(PhoneTest, BrazilianMobilesHaveBothForms) {
  // The given form comes first, then the other one, which differs by the 9 after the area code 11:
  // 55 11 9 8765 4321 against 55 11 8765 4321.
  EXPECT_EQ(SameNumberForms("5511987654321"),
            (std::vector<std::string>{"5511987654321", "551187654321"}));
  EXPECT_EQ(SameNumberForms("+551187654321"),
            (std::vector<std::string>{"551187654321", "5511987654321"}));
  // A landline (starting 2 to 5) and other countries have one form.
  EXPECT_EQ(SameNumberForms("551132654321"),
            (std::vector<std::string>{"551132654321"}));
  EXPECT_EQ(SameNumberForms("972510031676"),
            (std::vector<std::string>{"972510031676"}));
}

}  // namespace
}  // namespace zk
