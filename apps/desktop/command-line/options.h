// The option parser of every command, with the program's own syntax: one or
// two dashes, "name=value", on/off options that never take the next word,
// whole numbers in the usual bases, and actions that see each occurrence.
// Written here because the exact semantics (and the exact error texts that
// the refusals translate) are the program's interface; no library parser
// has them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zk::desktop {

// A parse error: its kind, the option's name as typed, the value, the
// reason, and the text of the error.
struct ParseError {
  enum Kind { kHelp, kUndefined, kMissingValue, kBadValue, kSyntax };
  Kind kind;
  std::string name;
  std::string value;
  std::string reason;
  std::string text;
};

// An action's answer to a value: empty, or the problem text that refuses it.
using OptionAction = std::function<std::string(const std::string& value)>;

// A command's option as one constant row: its name, its value when it is not
// given, and its line of help. The row's type says what a handler reads
// back with OptionSet::Get, so a handler names the row, never a string.
// A value's check: empty, or the whole problem text that refuses it. The
// command line checks every given value after the words, in the order the
// rows were added, so a row cannot ship unchecked.
using ValueCheck = std::string (*)(std::string_view name,
                                   std::string_view value);
// `value` names what the option takes where the help shows it ("--chat
// NAME").
struct TextOption {
  std::string_view name;
  std::string_view fallback;
  std::string_view help;
  ValueCheck check = nullptr;
  std::string_view value = "VALUE";
};
// A whole number above 0, typed in decimal ("--limit 20"); refused with
// "--<name> must be a whole number above 0, got "<value>"".
struct CountOption {
  std::string_view name;
  std::int64_t fallback = 1;
  std::string_view help;
  std::string_view value = "N";
};
struct NumberOption {
  std::string_view name;
  std::int64_t fallback = 0;
  std::string_view help;
  std::string_view value = "N";
};
struct OnOffOption {  // off unless given
  std::string_view name;
  std::string_view help;
};

class OptionSet {
 public:
  enum Kind { kText, kNumber, kOnOff, kTextAction, kOnOffAction, kCount };
  // A check of the whole set, for rules across options ("one format"):
  // empty, or the problem text.
  using SetCheck = std::string (*)(const OptionSet& set);
  // One option as given on the command line, in order.
  struct Occurrence {
    std::string name;
    std::string value;
  };

  // `name` is the command text used in refusals.
  explicit OptionSet(std::string name) : name_(std::move(name)) {}

  void Text(const std::string& name, std::string description,
            std::string fallback);
  void Number(const std::string& name, std::string description,
              std::int64_t fallback);
  void OnOff(const std::string& name, std::string description, bool fallback);
  void TextAction(const std::string& name, std::string description,
                  OptionAction action);
  void OnOffAction(const std::string& name, std::string description,
                   OptionAction action);

  void Add(const TextOption& o) {
    Text(std::string(o.name), std::string(o.help), std::string(o.fallback));
    options_[std::string(o.name)].value_name = std::string(o.value);
    if (o.check) checks_.push_back({std::string(o.name), o.check, nullptr});
  }
  void Add(const CountOption& o);
  // A check across options, run where it stands among the rows' checks.
  void Add(SetCheck check) { checks_.push_back({"", nullptr, check}); }
  void Add(const NumberOption& o) {
    Number(std::string(o.name), std::string(o.help), o.fallback);
    options_[std::string(o.name)].value_name = std::string(o.value);
  }
  void Add(const OnOffOption& o) {
    OnOff(std::string(o.name), std::string(o.help), false);
  }
  const std::string& Get(const TextOption& o) const {
    return GetText(std::string(o.name));
  }
  std::int64_t Get(const NumberOption& o) const {
    return GetNumber(std::string(o.name));
  }
  bool Get(const OnOffOption& o) const { return GetOnOff(std::string(o.name)); }
  // A count's value; only after Check passed.
  std::int64_t Get(const CountOption& o) const;

  const std::string& Name() const { return name_; }
  const std::string& GetText(const std::string& name) const;
  std::int64_t GetNumber(const std::string& name) const;
  bool GetOnOff(const std::string& name) const;
  // Whether the option was given on the command line.
  bool Given(const std::string& name) const;
  // Every option name, in ascending byte order.
  std::vector<std::string> Names() const;
  // Every option name, in the order the options were defined.
  const std::vector<std::string>& InOrder() const { return order_; }
  // What an option takes, as the help names it ("N", "URL"); empty for the
  // on/off kinds.
  std::string ValueName(const std::string& name) const;
  Kind KindOf(const std::string& name) const;
  const std::string& Description(const std::string& name) const;
  // Whether the option takes a value (the on/off kinds never take the next
  // word).
  bool TakesValue(const std::string& name) const {
    const Kind k = KindOf(name);
    return k == kText || k == kNumber || k == kTextAction || k == kCount;
  }

  // Every option given, in the order typed.
  const std::vector<Occurrence>& Occurrences() const { return occurrences_; }

  // Options first: parses until the first word; gives the words left.
  std::variant<std::vector<std::string>, ParseError> Parse(
      const std::vector<std::string>& args);
  // The rows' checks of the values given, and the checks across options,
  // in the order they were added: the first problem, or empty.
  std::string Check() const;

 private:
  struct Option {
    Kind kind = kText;
    std::string description;
    std::string text;
    std::int64_t number = 0;
    bool on = false;
    bool given = false;
    OptionAction action;
    std::string value_name;  // empty: the kind's own ("VALUE", "N")
  };
  // Defines (or defines again) the option `name` as `o`.
  void define(const std::string& name, Option o);
  // Parses one option at args[i]; advances i. nullopt when args[i] is no
  // option (parsing stops there).
  std::optional<ParseError> parseOne(const std::vector<std::string>& args,
                                     std::size_t& i, bool& stop);
  // Sets an on/off option from its value ("true" when none was given), and
  // any other option from its value; the error refuses the value.
  static std::optional<ParseError> assignOnOff(Option& o,
                                               const std::string& name,
                                               const std::string& v);
  static std::optional<ParseError> assignValue(Option& o,
                                               const std::string& name,
                                               const std::string& value);

  struct Checked {
    std::string name;
    ValueCheck value = nullptr;
    SetCheck set = nullptr;
  };

  std::string name_;
  std::map<std::string, Option> options_;
  std::vector<std::string> order_;
  std::vector<Checked> checks_;
  std::vector<Occurrence> occurrences_;
};

// Options anywhere: the words in their order, then the words after "--".
std::variant<std::vector<std::string>, ParseError> ParseAnywhere(
    OptionSet& set, const std::vector<std::string>& args);

// Takes a bad-value error apart: the value, the name and the reason.
struct BadValue {
  std::string value;
  std::string name;
  std::string reason;
};
std::optional<BadValue> BadValueOf(const ParseError& e);

// Reads a whole number the way the number options do: decimal, 0x, 0o or a
// leading 0, 0b, "_" between digits, a sign. The reason on failure is
// "parse error" or "value out of range".
std::variant<std::int64_t, std::string> ParseWholeNumber(std::string_view s);

// The problem text of a parse error, as the program's refusal words it.
std::string OptionProblem(const OptionSet& set, const ParseError& e);

}  // namespace zk::desktop
