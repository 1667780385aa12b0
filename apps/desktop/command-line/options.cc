/*
 * Reads command-line options into typed values and puts refusals into words. Options are defined
 * on an OptionSet first; Parse then passes the arguments through parseOne, which stores each value
 * or gives it to the option's action by way of assignOnOff or assignValue. Counts are kept as text
 * while parsing and judged later by Check, so Check has to pass before Get can be taken as what
 * the person typed. Failures travel as a ParseError, which OptionProblem turns into the sentence
 * shown. ParseAnywhere calls Parse repeatedly so that options may stand between words.
 */
#include "apps/desktop/command-line/options.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "common/numbers.h"
#include "common/text.h"

namespace zk::desktop {

namespace {

// Accepts just these spellings; others, such as "yes", "on" or "tRUE", give nullopt, which
// assignOnOff reports as a parse error.
std::optional<bool> parseOnOff(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" ||
      v == "True") {
    return true;
  }
  if (v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "false" ||
      v == "False") {
    return false;
  }
  return std::nullopt;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base used here, so the caller's single test d >= base refuses both a foreign
  // character and a digit too high for the base.
  return 99;
}

ParseError makeError(ParseError::Kind kind, std::string name, std::string value,
                     std::string reason, std::string text) {
  return ParseError{kind, std::move(name), std::move(value), std::move(reason),
                    std::move(text)};
}

}  // namespace

// Returns the number, or a short reason as a string. It takes a sign, the prefixes 0x, 0o and 0b
// in either case, a leading 0 for octal, and underscores between digits: "-0x1_0" gives -16.
std::variant<std::int64_t, std::string> ParseWholeNumber(std::string_view s) {
  const std::string syntax = "parse error";
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return syntax;
  int base = 10;
  bool prefixed = false;
  if (body.size() >= 2 && body[0] == '0') {
    // Setting this bit turns an upper-case letter into lower case, so 0X, 0O and 0B work as their
    // lower-case forms do.
    const char p = static_cast<char>(body[1] | 0x20);
    if (p == 'x') base = 16, prefixed = true;
    if (p == 'o') base = 8, prefixed = true;
    if (p == 'b') base = 2, prefixed = true;
  }
  if (prefixed) {
    body.remove_prefix(2);
  } else if (body.size() > 1 && body[0] == '0') {
    // A leading zero without a prefix letter means octal: "010" is 8 and "08" is a parse error. A
    // lone "0" has size 1 and stays decimal.
    base = 8;
  }
  // "_" may stand only between digits, or between a base prefix and a digit.
  bool last_digit = prefixed;
  // Needed beside last_digit, which starts true after a prefix: without it "0x" with no digits
  // would pass as 0.
  bool any = false;
  unsigned __int128 value = 0;
  bool overflow = false;
  for (char c : body) {
    if (c == '_') {
      // Refuses "_1" and "1__0" but lets "0x_1" through, because a prefix counts as a digit here.
      // A trailing underscore, as in "1_", is caught after the loop.
      if (!last_digit) return syntax;
      last_digit = false;
      continue;
    }
    const int d = digitValue(c);
    if (d >= base) return syntax;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // The flag stays set because a very long input would later wrap the 128-bit value back to
    // something small. Until then value is at most 2^64, so one more step, at most times 16 plus
    // 15, cannot wrap unnoticed. The loop goes on, so a bad digit further along is still reported
    // as a parse error.
    if (value > static_cast<unsigned __int128>(1) << 64) overflow = true;
    last_digit = true;
    any = true;
  }
  if (!any || !last_digit) return syntax;
  // The negative range reaches one further: 9223372036854775808 is allowed after a minus sign,
  // while without one the largest is 9223372036854775807.
  const unsigned __int128 limit =
      negative ? static_cast<unsigned __int128>(1) << 63
               : (static_cast<unsigned __int128>(1) << 63) - 1;
  if (overflow || value > limit) return std::string("value out of range");
  if (negative) {
    // 2^63 does not fit in an int64_t as a positive number, so it cannot be cast and then negated
    // as the others are; the minimum is returned directly.
    return value == (static_cast<unsigned __int128>(1) << 63)
               ? std::numeric_limits<std::int64_t>::min()
               : -static_cast<std::int64_t>(value);
  }
  return static_cast<std::int64_t>(value);
}

void OptionSet::define(const std::string& name, Option o) {
  // order_ keeps the order of definition. Defining a name again replaces the option but keeps its
  // first place, so the name is not listed twice.
  if (options_.find(name) == options_.end()) order_.push_back(name);
  options_[name] = std::move(o);
}

void OptionSet::Text(const std::string& name, std::string description,
                     std::string fallback) {
  Option o;
  o.kind = kText;
  o.description = std::move(description);
  o.text = std::move(fallback);
  define(name, std::move(o));
}

void OptionSet::Number(const std::string& name, std::string description,
                       std::int64_t fallback) {
  Option o;
  o.kind = kNumber;
  o.description = std::move(description);
  o.number = fallback;
  define(name, std::move(o));
}

void OptionSet::OnOff(const std::string& name, std::string description,
                      bool fallback) {
  Option o;
  o.kind = kOnOff;
  o.description = std::move(description);
  o.on = fallback;
  define(name, std::move(o));
}

void OptionSet::TextAction(const std::string& name, std::string description,
                           OptionAction action) {
  Option o;
  o.kind = kTextAction;
  o.description = std::move(description);
  o.action = std::move(action);
  define(name, std::move(o));
}

void OptionSet::OnOffAction(const std::string& name, std::string description,
                            OptionAction action) {
  Option o;
  o.kind = kOnOffAction;
  o.description = std::move(description);
  o.action = std::move(action);
  define(name, std::move(o));
}

namespace {

// A count's value: a decimal whole number above 0.
std::optional<std::int64_t> countValue(std::string_view s) {
  const std::optional<std::int64_t> n = ParseSignedDecimal(s);
  if (!n || *n <= 0) return std::nullopt;
  return n;
}

std::string checkCount(std::string_view name, std::string_view value) {
  if (countValue(value)) return "";
  return absl::StrFormat("--%s must be a whole number above 0, got %s", name,
                         Quote(value));
}

}  // namespace

void OptionSet::Add(const CountOption& o) {
  Option row;
  row.kind = kCount;
  row.description = std::string(o.help);
  // The default is kept as text, like a typed value, so Get and the help page read both the same
  // way: a default of 20 is stored as "20" and read back as 20.
  row.text = absl::StrCat(o.fallback);
  row.value_name = std::string(o.value);
  define(std::string(o.name), std::move(row));
  checks_.push_back({std::string(o.name), checkCount, nullptr});
}

// Falls back to the default when the text is not a count above 0. A typed bad value would be
// hidden by that, so Check must have refused it first, as Dispatch does before it calls a handler.
std::int64_t OptionSet::Get(const CountOption& o) const {
  return countValue(GetText(std::string(o.name))).value_or(o.fallback);
}

std::string OptionSet::Check() const {
  for (const Checked& c : checks_) {
    // A rule about the whole set runs whether or not its options were typed. A rule about one
    // value is skipped unless that option was given, so defaults are not judged. The first
    // problem, in the order the rules were added, is the one returned.
    if (c.set) {
      if (std::string problem = c.set(*this); !problem.empty()) return problem;
      continue;
    }
    auto it = options_.find(c.name);
    if (it == options_.end() || !it->second.given) continue;
    if (std::string problem = c.value(c.name, it->second.text);
        !problem.empty()) {
      return problem;
    }
  }
  return "";
}

// The name must have been defined, because at() does not create a missing entry; the same holds
// for the other getters that use it. Given accepts an unknown name and answers false.
const std::string& OptionSet::GetText(const std::string& name) const {
  return options_.at(name).text;
}
std::int64_t OptionSet::GetNumber(const std::string& name) const {
  return options_.at(name).number;
}
bool OptionSet::GetOnOff(const std::string& name) const {
  return options_.at(name).on;
}
bool OptionSet::Given(const std::string& name) const {
  auto it = options_.find(name);
  return it != options_.end() && it->second.given;
}
OptionSet::Kind OptionSet::KindOf(const std::string& name) const {
  return options_.at(name).kind;
}

const std::string& OptionSet::Description(const std::string& name) const {
  return options_.at(name).description;
}

std::string OptionSet::ValueName(const std::string& name) const {
  const Option& o = options_.at(name);
  if (!o.value_name.empty()) return o.value_name;
  switch (o.kind) {
    case kText:
    case kTextAction:
      return "VALUE";
    case kNumber:
    case kCount:
      return "N";
    case kOnOff:
    case kOnOffAction:
      break;
  }
  return "";
}

std::vector<std::string> OptionSet::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, _] : options_) names.push_back(name);
  return names;
}

// Handles one argument, and the next one too when that is its value, moving i past what it used.
// At the first word it sets stop and leaves i there; at "--" it sets stop but steps over it, so
// the rest begins after it. A lone "-" is a word.
std::optional<ParseError> OptionSet::parseOne(
    const std::vector<std::string>& args, std::size_t& i, bool& stop) {
  const std::string& s = args[i];
  if (s.size() < 2 || s[0] != '-') {
    stop = true;
    return std::nullopt;
  }
  std::size_t dashes = 1;
  if (s[1] == '-') {
    dashes = 2;
    if (s.size() == 2) {  // "--" ends the options
      ++i;
      stop = true;
      return std::nullopt;
    }
  }
  std::string name = s.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return makeError(ParseError::kSyntax, "", "", "",
                     absl::StrFormat("bad flag syntax: %s", s));
  }
  ++i;
  std::string value;
  bool has_value = false;
  // Splits at the first "=", so --text=a=b gives the value a=b. "--text=" gives an empty value
  // that still counts as present, so the next argument is not taken.
  if (const std::size_t eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
    has_value = true;
  }
  auto it = options_.find(name);
  if (it == options_.end()) {
    // Tested after the lookup, so a set that defines an option named help or h keeps it.
    if (name == "help" || name == "h") {
      return makeError(ParseError::kHelp, name, "", "", "flag: help requested");
    }
    return makeError(
        ParseError::kUndefined, name, "", "",
        absl::StrFormat("flag provided but not defined: -%s", name));
  }
  Option& o = it->second;
  if (o.kind == kOnOff || o.kind == kOnOffAction) {
    // An on/off option does not take the next argument: in "--check false" it is switched on and
    // "false" stays a word. Switching it off takes the form --check=false.
    if (!has_value) value = "true";
    std::optional<ParseError> e = assignOnOff(o, name, value);
    if (!e) occurrences_.push_back({name, value});
    return e;
  }
  if (!has_value) {
    if (i >= args.size()) {
      return makeError(ParseError::kMissingValue, name, "", "",
                       absl::StrFormat("flag needs an argument: -%s", name));
    }
    // The next argument is taken whatever it looks like, so a value may begin with a dash.
    value = args[i++];
  }
  std::optional<ParseError> e = assignValue(o, name, value);
  if (!e) occurrences_.push_back({name, value});
  return e;
}

std::optional<ParseError> OptionSet::assignOnOff(Option& o,
                                                 const std::string& name,
                                                 const std::string& v) {
  std::string reason;
  if (o.kind == kOnOff) {
    std::optional<bool> on = parseOnOff(v);
    if (on) {
      o.on = *on;
    } else {
      reason = "parse error";
    }
  } else {
    // An action returns an empty string when it accepts the value and a reason when it does not,
    // so reason serves both kinds below.
    reason = o.action(v);
  }
  if (!reason.empty()) {
    return makeError(ParseError::kBadValue, name, v, reason,
                     absl::StrFormat("invalid boolean value %s for -%s: %s",
                                     Quote(v), name, reason));
  }
  o.given = true;
  return std::nullopt;
}

std::optional<ParseError> OptionSet::assignValue(Option& o,
                                                 const std::string& name,
                                                 const std::string& value) {
  std::string reason;
  switch (o.kind) {
    case kText:
    case kCount:  // checked with the other values, after the words
      o.text = value;
      break;
    case kNumber: {
      auto n = ParseWholeNumber(value);
      if (auto* r = std::get_if<std::string>(&n)) {
        reason = *r;
      } else {
        o.number = std::get<std::int64_t>(n);
      }
      break;
    }
    // On/off kinds have gone to assignOnOff, so what arrives here is a text option with an action.
    default:
      reason = o.action(value);
  }
  if (!reason.empty()) {
    return makeError(ParseError::kBadValue, name, value, reason,
                     absl::StrFormat("invalid value %s for flag -%s: %s",
                                     Quote(value), name, reason));
  }
  // Set only once the value is accepted, which is what Given and Check rely on. If an option is
  // repeated, the later value replaces the earlier one.
  o.given = true;
  return std::nullopt;
}

// Returns the words from the first one that is not an option. Options accepted before an error
// keep their new values, so a set should not be used further after a failure.
std::variant<std::vector<std::string>, ParseError> OptionSet::Parse(
    const std::vector<std::string>& args) {
  std::size_t i = 0;
  while (i < args.size()) {
    bool stop = false;
    if (auto e = parseOne(args, i, stop)) return *e;
    if (stop) break;
  }
  return std::vector<std::string>(args.begin() + static_cast<long>(i),
                                  args.end());
}

std::variant<std::vector<std::string>, ParseError> ParseAnywhere(
    OptionSet& set, const std::vector<std::string>& args) {
  std::vector<std::string> rest = args;
  std::vector<std::string> literal;
  // Cuts at the first "--" before parsing, so an option just before it that needs a value is
  // reported as lacking one instead of taking "--" as its value.
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--") {
      rest.assign(args.begin(), args.begin() + static_cast<long>(k));
      literal.assign(args.begin() + static_cast<long>(k) + 1, args.end());
      break;
    }
  }
  std::vector<std::string> words;
  // Each round parses options up to the next word, then moves that word out. For dana --dry-run
  // "See you", the first round yields dana, the second sets dry-run and yields "See you", and the
  // third finds nothing left. Each round removes a word, so the loop ends.
  for (;;) {
    auto parsed = set.Parse(rest);
    if (auto* e = std::get_if<ParseError>(&parsed)) return *e;
    rest = std::move(std::get<std::vector<std::string>>(parsed));
    if (rest.empty()) break;
    words.push_back(rest.front());
    rest.erase(rest.begin());
  }
  words.insert(words.end(), literal.begin(), literal.end());
  return words;
}

std::optional<BadValue> BadValueOf(const ParseError& e) {
  if (e.kind != ParseError::kBadValue) return std::nullopt;
  return BadValue{e.value, e.name, e.reason};
}

std::string OptionProblem(const OptionSet& set, const ParseError& e) {
  switch (e.kind) {
    case ParseError::kHelp:
      // The command line answers -h, -help and --help before the command
      // runs; one with a value is refused here.
      return absl::StrFormat(
          "%s takes no value; for this command's page type --help alone",
          e.name.size() == 1 ? "-" + e.name : "--" + e.name);
    case ParseError::kUndefined: {
      std::vector<std::string> names;
      for (const std::string& n : set.Names()) names.push_back("--" + n);
      return absl::StrFormat(
          "--%s is not an option of this command; it takes %s", e.name,
          JoinWords(names, ", "));
    }
    case ParseError::kMissingValue:
      return "--" + e.name + " needs a value";
    case ParseError::kBadValue: {
      const BadValue b = *BadValueOf(e);
      // Numbers get one plain sentence in place of the parser's reason, so a bad form and a value
      // out of range read the same.
      if (set.KindOf(b.name) == OptionSet::kNumber) {
        return absl::StrFormat("--%s must be a whole number, got %s", b.name,
                               Quote(b.value));
      }
      // An action may return a whole sentence that begins with the option's name, and that is
      // shown unchanged. Other reasons are replaced by the general wording below.
      if (b.reason.rfind("--" + b.name + " ", 0) == 0) return b.reason;
      return absl::StrFormat("--%s cannot be %s", b.name, Quote(b.value));
    }
    case ParseError::kSyntax:
      break;
  }
  return e.text;
}

}  // namespace zk::desktop
