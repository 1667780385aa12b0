// Writes the shell completions (bash, zsh, fish) and the manual page from
// the command table, the option definitions and the help texts the program
// itself uses, so none of them can drift from what the program accepts.
// Run at build time:  zk-docs bash|zsh|fish|man OUTPUT [DATE]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "apps/desktop/cli.h"
#include "apps/desktop/command-line/help.h"
#include "apps/desktop/command-line/options.h"
#include "apps/desktop/command-line/version.h"
#include "apps/desktop/settings/records.h"
#include "common/text.h"

namespace zk::desktop {
namespace {

struct Entry {
  std::string words;                 // "wp read"
  std::vector<std::string> options;  // "--limit", ...
  std::vector<std::string> values;   // what the next word may be
  std::vector<std::pair<std::string, std::string>> described;
  std::string page;  // its own page, as --help prints it
};

// What completion needs to know, read from the command table.
struct Grammar {
  std::vector<Entry> commands;
  // The word after `key` ("" for the first word, "wp", "set", ...).
  std::vector<std::pair<std::string, std::vector<std::string>>> next;
  std::set<std::string> value_options;  // options that take the next word
  std::vector<std::string> formats;
};

void addNext(Grammar& g, const std::string& key, const std::string& word) {
  for (auto& [k, words] : g.next) {
    if (k != key) continue;
    if (std::find(words.begin(), words.end(), word) == words.end()) {
      words.push_back(word);
    }
    return;
  }
  g.next.push_back({key, {word}});
}

Grammar readTable() {
  Grammar g;
  for (std::string_view f : settings::kOutputFormats) g.formats.emplace_back(f);
  for (const Command& c : Commands()) {
    Entry e;
    e.words = std::string(c.words);
    e.page = CommandPage(c, "zarnik");
    if (c.options) {
      OptionSet set(e.words);
      c.options(set, c);
      for (const std::string& name : set.Names()) {
        e.options.push_back("--" + name);
        e.described.push_back({name, set.Description(name)});
        if (set.TakesValue(name)) g.value_options.insert("--" + name);
      }
    }
    for (std::string_view v : c.values) e.values.emplace_back(v);
    const std::size_t space = e.words.find(' ');
    if (space == std::string::npos) {
      addNext(g, "", e.words);
    } else {
      addNext(g, "", e.words.substr(0, space));
      addNext(g, e.words.substr(0, space), e.words.substr(space + 1));
    }
    if (!e.values.empty()) g.next.push_back({e.words, e.values});
    g.commands.push_back(std::move(e));
  }
  return g;
}

std::string words(const std::vector<std::string>& w) {
  return absl::StrJoin(w, " ");
}

// Each shell's function takes the words typed before the cursor, drops the
// options and the values of the options that take one, and knows the
// command by its first word, or first two when the first is a family
// ("wp", "set", "demo").
std::string families(const Grammar& g) {
  std::vector<std::string> f;
  for (const auto& [key, _] : g.next) {
    if (!key.empty() && key.find(' ') == std::string::npos) f.push_back(key);
  }
  return absl::StrJoin(f, "|");
}

// bash and zsh share one function body; they differ in how the line is
// handed over, where arrays start, how a list is assigned and how the
// offers are made.
struct Shell {
  const char* head;   // the lines before the function's body
  const char* line;   // the words typed and the cursor's word
  const char* first;  // the index of the first word after the command
  const char* last;   // the index of the cursor's word
  const char* key;    // the command's first word
  const char* two;    // its first two words
  const char* open;   // a list assignment's opening and closing
  const char* close;
  const char* tail;  // the offers and what follows the function
};

constexpr Shell kBash = {
    "# bash completion for zarnik and zk; made from the program's own "
    "tables.\n",
    "  local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\"\n"
    "  ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
    "  local -a cmdwords=()\n"
    "  local list=\"\"\n",
    "1",
    "COMP_CWORD",
    "${cmdwords[0]:-}",
    "\"${cmdwords[*]:0:2}\"",
    "\"",
    "\"",
    "  COMPREPLY=($(compgen -W \"$list\" -- \"$cur\"))\n"
    "}\n"
    "complete -F _zarnik zarnik zk\n"};

constexpr Shell kZsh = {
    "#compdef zarnik zk\n"
    "# zsh completion for zarnik and zk; made from the program's own "
    "tables.\n",
    "  local cur=${words[CURRENT]} prev=${words[CURRENT-1]}\n"
    "  local -a cmdwords list\n",
    "2",
    "CURRENT",
    "${cmdwords[1]:-}",
    "\"${cmdwords[1]} ${cmdwords[2]:-}\"",
    "(",
    ")",
    "  compadd -- \"${list[@]}\"\n"
    "}\n"
    "_zarnik \"$@\"\n"};

std::string shFunction(const Grammar& g, const Shell& sh) {
  const bool bash = &sh == &kBash;
  const std::string word = bash ? "${COMP_WORDS[i]}" : "${words[i]}";
  const auto assign = [&](const std::vector<std::string>& list) {
    return std::string("list=") + sh.open + words(list) + sh.close;
  };
  std::string s = std::string(sh.head) + "_zarnik() {\n" + sh.line +
                  "  local i w skip=0\n"
                  "  for ((i = " +
                  sh.first + "; i < " + sh.last +
                  "; i++)); do\n"
                  "    w=" +
                  word +
                  "\n"
                  "    if ((skip)); then skip=0; continue; fi\n"
                  "    case $w in\n"
                  "      -*=*) ;;\n"
                  "      " +
                  absl::StrJoin(g.value_options, "|") +
                  ") skip=1 ;;\n"
                  "      -*) ;;\n"
                  "      *) cmdwords+=(\"$w\") ;;\n"
                  "    esac\n"
                  "  done\n"
                  "  local key=" +
                  sh.key +
                  "\n"
                  "  case $key in " +
                  families(g) + ") key=" + sh.two +
                  " ;; esac\n"
                  "  if ((skip)); then\n"
                  "    [[ $prev == --format ]] && " +
                  assign(g.formats) +
                  "\n"
                  "  elif [[ $cur == -* ]]; then\n"
                  "    case $key in\n";
  for (const Entry& e : g.commands) {
    if (e.options.empty()) continue;
    s += "      \"" + e.words + "\") " + assign(e.options) + " ;;\n";
  }
  s += "    esac\n"
       "  else\n"
       "    case \"${cmdwords[*]}\" in\n";
  for (const auto& [key, next] : g.next) {
    s += "      \"" + key + "\") " + assign(next) + " ;;\n";
  }
  s += "    esac\n"
       "  fi\n";
  return s + sh.tail;
}

std::string bash(const Grammar& g) { return shFunction(g, kBash); }
std::string zsh(const Grammar& g) { return shFunction(g, kZsh); }

std::string fish(const Grammar& g) {
  std::string s =
      "# fish completion for zarnik and zk; made from the program's own "
      "tables.\n"
      "function __zarnik_complete\n"
      "    set -l typed (commandline -opc)\n"
      "    set -e typed[1]\n"
      "    set -l cur (commandline -ct)\n"
      "    set -l cmdwords\n"
      "    set -l skip 0\n"
      "    set -l prev ''\n"
      "    for w in $typed\n"
      "        set prev $w\n"
      "        if test $skip = 1\n"
      "            set skip 0\n"
      "            continue\n"
      "        end\n"
      "        switch $w\n"
      "            case '-*=*'\n"
      "            case " +
      words(std::vector<std::string>(g.value_options.begin(),
                                     g.value_options.end())) +
      "\n"
      "                set skip 1\n"
      "            case '-*'\n"
      "            case '*'\n"
      "                set -a cmdwords $w\n"
      "        end\n"
      "    end\n"
      "    set -l key \"$cmdwords[1]\"\n"
      "    switch $key\n"
      "        case " +
      absl::StrJoin(absl::StrSplit(families(g), '|'), " ") +
      "\n"
      "            set key \"$cmdwords[1] $cmdwords[2]\"\n"
      "    end\n"
      "    if test $skip = 1\n"
      "        test \"$prev\" = --format; and printf '%s\\n' " +
      words(g.formats) +
      "\n"
      "    else if string match -q -- '-*' \"$cur\"\n"
      "        switch $key\n";
  for (const Entry& e : g.commands) {
    if (e.options.empty()) continue;
    s += "            case '" + e.words + "'\n                printf '%s\\n' " +
         words(e.options) + "\n";
  }
  s += "        end\n"
       "    else\n"
       "        switch \"$cmdwords\"\n";
  for (const auto& [key, next] : g.next) {
    s += "            case '" + key + "'\n                printf '%s\\n' " +
         words(next) + "\n";
  }
  s += "        end\n"
       "    end\n"
       "end\n"
       "complete -c zarnik -f -a '(__zarnik_complete)'\n"
       "complete -c zk -f -a '(__zarnik_complete)'\n";
  return s;
}

// Text for the roff of a manual page: backslashes escaped, a leading dot or
// apostrophe kept from reading as a request, and a hyphen as a hyphen.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    line_start = c == '\n';
  }
  return out;
}

std::string preformatted(std::string_view text) {
  std::string body = roff(text);
  // An empty line in a no-fill block is a request to mandoc's lint; a
  // zero-width character keeps it as a line.
  std::string out;
  for (std::string_view line : SplitLines(body)) {
    out += (line.empty() ? std::string("\\&") : std::string(line)) + "\n";
  }
  return ".nf\n" + out + ".fi\n";
}

std::string man(const Grammar& g, const std::string& date) {
  std::string s =
      ".TH ZARNIK 1 " + date + " \"zarnik " + std::string(version) +
      "\"\n"
      ".SH NAME\n"
      "zarnik, zk \\- read WhatsApp on this computer, send one message, sync "
      "client chats\n"
      ".SH SYNOPSIS\n"
      ".B zarnik\n"
      ".I command\n"
      ".RI [ options ]\n"
      ".RI [ words ]\n"
      ".br\n"
      ".B zk\n"
      ".I command\n"
      ".RI [ options ]\n"
      ".RI [ words ]\n"
      ".SH DESCRIPTION\n" +
      preformatted(MainHelp()) + ".SH COMMANDS\n";
  // Each command's section is its own page, which --help prints too.
  for (const Entry& e : g.commands) {
    s += ".SS " + roff("zarnik " + e.words) + "\n" + preformatted(e.page);
  }
  s += ".SH SETTINGS\n" +
       preformatted(kSettingsHelp + settings::SettingsHelp()) +
       ".SH EXIT STATUS\n"
       "0 when the command did what it was asked, 1 when it failed, 2 when "
       "the command line was refused.\n"
       ".SH FILES\n"
       ".TP\n"
       ".I ~/Library/Application Support/Zarnik/settings.env\n"
       "the settings that setup and the set commands save (on Linux, "
       "\\fI~/.config/Zarnik/settings.env\\fR)\n"
       ".SH VERSION\n"
       "This page describes zarnik " +
       std::string(version) + ".\n";
  return s;
}

}  // namespace
}  // namespace zk::desktop

int main(int argc, char** argv) {
  using namespace zk::desktop;
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: zk-docs bash|zsh|fish|man OUTPUT [DATE]\n";
    return 2;
  }
  const std::string what = argv[1];
  const Grammar g = readTable();
  std::string text;
  if (what == "bash") {
    text = bash(g);
  } else if (what == "zsh") {
    text = zsh(g);
  } else if (what == "fish") {
    text = fish(g);
  } else if (what == "man") {
    text = man(g, argc == 4 ? argv[3] : "1970-01-01");
  } else {
    std::cerr << "zk-docs: unknown output " << what << "\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "zk-docs: cannot write " << argv[2] << "\n";
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
