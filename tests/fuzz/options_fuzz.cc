// The option parser, with every command's own options. The input's lines:
// the first names the command ("wp send"; an unknown name picks one by its
// length), the rest are the words typed after it.
#include "apps/desktop/cli.h"
#include "apps/desktop/command-line/options.h"
#include "tests/fuzz/fuzz.h"

namespace {

using zk::desktop::OptionSet;
using zk::desktop::ParseError;

void refuse(const OptionSet& set, const ParseError& e) {
  // Every parse error is a refusal: a help request is answered before the
  // parser runs, so one that reaches it is refused too.
  ZK_FUZZ_CHECK(!zk::desktop::OptionProblem(set, e).empty());
  (void)zk::desktop::BadValueOf(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data,
                                      std::size_t size) {
  std::string_view input = zk::fuzz::Text(data, size);
  const std::string_view name = zk::fuzz::NextLine(input);
  std::vector<std::string> args;
  while (!input.empty()) args.emplace_back(zk::fuzz::NextLine(input));

  std::vector<const zk::desktop::Command*> withOptions;
  for (const zk::desktop::Command& c : zk::desktop::Commands()) {
    if (c.options) withOptions.push_back(&c);
  }
  const zk::desktop::Command* command =
      withOptions[name.size() % withOptions.size()];
  for (const zk::desktop::Command* c : withOptions) {
    if (c->words == name) command = c;
  }

  OptionSet first(std::string(command->words));
  command->options(first, *command);
  auto parsed = first.Parse(args);
  if (const auto* e = std::get_if<ParseError>(&parsed))
    refuse(first, *e);
  else
    ZK_FUZZ_CHECK(std::get<0>(parsed).size() <= args.size());

  OptionSet anywhere(std::string(command->words));
  command->options(anywhere, *command);
  auto words = zk::desktop::ParseAnywhere(anywhere, args);
  if (const auto* e = std::get_if<ParseError>(&words))
    refuse(anywhere, *e);
  else
    ZK_FUZZ_CHECK(std::get<0>(words).size() <= args.size());

  // A number that reads writes back in decimal and reads as itself.
  for (const std::string& a : args) {
    auto n = zk::desktop::ParseWholeNumber(a);
    if (const auto* v = std::get_if<std::int64_t>(&n)) {
      auto again = zk::desktop::ParseWholeNumber(std::to_string(*v));
      ZK_FUZZ_CHECK(std::get_if<std::int64_t>(&again) &&
                    std::get<std::int64_t>(again) == *v);
    }
  }
  return 0;
}
