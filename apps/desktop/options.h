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
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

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
struct TextOption {
  std::string_view name;
  std::string_view fallback;
  std::string_view help;
};
struct NumberOption {
  std::string_view name;
  std::int64_t fallback = 0;
  std::string_view help;
};
struct OnOffOption {  // off unless given
  std::string_view name;
  std::string_view help;
};

class OptionSet {
 public:
  enum Kind { kText, kNumber, kOnOff, kTextAction, kOnOffAction };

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
  }
  void Add(const NumberOption& o) {
    Number(std::string(o.name), std::string(o.help), o.fallback);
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

  const std::string& Name() const { return name_; }
  const std::string& GetText(const std::string& name) const;
  std::int64_t GetNumber(const std::string& name) const;
  bool GetOnOff(const std::string& name) const;
  // Whether the option was given on the command line.
  bool Given(const std::string& name) const;
  // Every option name, in ascending byte order.
  std::vector<std::string> Names() const;
  Kind KindOf(const std::string& name) const;
  const std::string& Description(const std::string& name) const;
  // Whether the option takes a value (the on/off kinds never take the next
  // word).
  bool TakesValue(const std::string& name) const {
    const Kind k = KindOf(name);
    return k == kText || k == kNumber || k == kTextAction;
  }

  // Options first: parses until the first word; gives the words left.
  std::variant<std::vector<std::string>, ParseError> Parse(
      const std::vector<std::string>& args);

 private:
  struct Option {
    Kind kind = kText;
    std::string description;
    std::string text;
    std::int64_t number = 0;
    bool on = false;
    bool given = false;
    OptionAction action;
  };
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

  std::string name_;
  std::map<std::string, Option> options_;
};

// Options anywhere: the words in their order, then the words after "--".
std::variant<std::vector<std::string>, ParseError> parseAnywhere(
    OptionSet& set, const std::vector<std::string>& args);

// Takes a bad-value error apart: the value, the name and the reason.
struct BadValue {
  std::string value;
  std::string name;
  std::string reason;
};
std::optional<BadValue> badValue(const ParseError& e);

// Reads a whole number the way the number options do: decimal, 0x, 0o or a
// leading 0, 0b, "_" between digits, a sign. The reason on failure is
// "parse error" or "value out of range".
std::variant<std::int64_t, std::string> parseWholeNumber(std::string_view s);

// The refusal of one command line: "<command>: <problem>\nSee: <name> help\n"
// on standard error; gives exitUsage.
int refuse(std::ostream& err, std::string_view command,
           std::string_view problem);
// Options first, as the commands that take no words parse them: nullopt
// when the options parsed and no word is left, else the exit status of the
// refusal that was written. (The command line answers help requests before
// a command runs; the parser only reports them.)
std::optional<int> parseOptionsOnly(OptionSet& set,
                                    const std::vector<std::string>& args,
                                    std::ostream& err);
// Translates a parse error into the program's refusal.
int refuseOptions(const OptionSet& set, const ParseError& e, std::ostream& err);
// Refuses the words left after the options.
int refuseWords(const OptionSet& set, const std::vector<std::string>& words,
                std::ostream& err);

}  // namespace zk::desktop
