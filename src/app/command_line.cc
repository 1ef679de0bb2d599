/*
 * Splits a Windows command line, or takes an argv list, into argument texts and reads them into
 * one CommandLine request: help, version, a lone file, a list of switches, or a refusal.
 * readCommandLine pulls arguments 1, 2, ... through the Arguments interface until one is missing.
 * It scans every text for help and version before anything else, then passes each text to
 * readSwitch, which checks the name and the value through parseSegmentKBytes, parseRecoveryCount
 * and PathText::fits. The first refused argument clears the switches already read, so a caller
 * gets a full list or a reason, never part of a list.
 */
#include "app/command_line.h"

#include "platform/decimal.h"
#include "platform/fixed_text.h"

namespace trep {

// Stands for a blank between quotes while the line is split.
constexpr char kQuotedBlank = static_cast<char>(254);

// Splitting works on a copy. Tabs become blanks, and blanks inside quotes become byte 254, so
// arguments are simply runs of non-blanks. For example, `Trep.exe a"b c"d e` with n=1 yields "ab
// cd".
int getArgument(std::string_view commandLine, uint32_t n, std::string* out) {
  std::size_t quotes = 0;
  for (char c : commandLine)
    if (c == '"') ++quotes;
  // Quotes are counted before anything else, so an unbalanced line returns with out untouched.
  if (quotes % 2 != 0) return kUnbalancedQuotes;

  std::string line(commandLine);
  for (char& c : line)
    if (c == '\t') c = ' ';
  bool inQuotes = false;
  // A quote only flips the state and is kept for now. A byte 254 already written on the line
  // passes through and later comes out as a blank as well.
  for (char& c : line) {
    if (c == '"')
      inQuotes = !inQuotes;
    else if (inQuotes && c == ' ')
      c = kQuotedBlank;
  }

  // Leading blanks are skipped, then n arguments. For "  Trep.exe   /q  " with n=1, i skips 2
  // blanks, "Trep.exe" and 3 blanks, and stops on "/".
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  for (uint32_t k = 0; k < n; ++k) {
    while (i < line.size() && line[i] != ' ') ++i;  // to the end of argument k
    while (i < line.size() && line[i] == ' ') ++i;  // over the blanks after it
  }
  out->clear();
  // Reaching the end means there are fewer than n+1 arguments, which is also the case for an empty
  // line with n=0.
  if (i >= line.size()) return kArgumentMissing;
  for (; i < line.size() && line[i] != ' '; ++i) {
    // Quotes are dropped wherever they stand, so the argument "" yields an empty out and
    // kArgumentEmpty.
    if (line[i] == '"') continue;
    out->push_back(line[i] == kQuotedBlank ? ' ' : line[i]);
  }
  return out->empty() ? kArgumentEmpty : kArgumentFound;
}

int ArgvArguments::get(uint32_t n, std::string* out) const {
  out->clear();
  // Index 0 is the program's own entry, just as in getArgument.
  if (n >= args_.size()) return kArgumentMissing;
  *out = args_[n];
  return out->empty() ? kArgumentEmpty : kArgumentFound;
}

bool parseSegmentKBytes(std::string_view text, uint32_t* kbytes) {
  uint32_t v = 0;
  // The limit keeps value*1024 within 32 bits. A value of 0 is stored as 1.
  if (!parseDecimal(text, &v) || v > kMaxSegmentKBytes) return false;
  *kbytes = v == 0 ? 1 : v;
  return true;
}

bool looksLikeSwitch(std::string_view argument) {
  return !argument.empty() && (argument[0] == '/' || argument[0] == '-');
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

namespace {

// Reads one argument into *out; false with *why set when it is refused.
bool readSwitch(const std::string& text, Switch* out, std::string* why) {
  // substr on a text shorter than 3 gives the whole text, so "/q" or "/r" match none of the names
  // with "=".
  const std::string name = lowered(text.substr(0, 3));
  out->text = text;
  if (name == "/i=" || name == "/o=") {
    out->kind = name == "/i=" ? Switch::Kind::kInput : Switch::Kind::kOutput;
    // The value keeps its letter case and is taken as written after the "=".
    out->value = text.substr(3);
    const char* what = out->kind == Switch::Kind::kInput ? "file" : "folder";
    if (out->value.empty()) {
      *why = "switch " + quoted(text) + " names no " + what;
      return false;
    }
    if (!PathText::fits(out->value)) {
      // Never cut to a different path.
      *why = "the path " + quoted(out->value) + " is longer than " +
             std::to_string(PathText::kMaxLength) + " characters";
      return false;
    }
    return true;
  }
  if (name == "/s=") {
    out->kind = Switch::Kind::kSegmentSize;
    if (!parseSegmentKBytes(text.substr(3), &out->kbytes)) {
      *why = "the segment size " + quoted(text.substr(3)) +
             " is not valid: it must be a whole number of kilobytes below 4 GiB (0 to " +
             std::to_string(kMaxSegmentKBytes) + ")";
      return false;
    }
    return true;
  }
  if (name == "/r=") {
    out->kind = Switch::Kind::kRecovery;
    if (!parseRecoveryCount(text.substr(3), &out->count)) {
      *why = "the number of recovery files " + quoted(text.substr(3)) +
             " is not valid: it must be a whole number from 0 (the index alone) to the number of "
             "segments";
      return false;
    }
    return true;
  }
  // Only the exact whole words count, so "/qx" and "/q=1" fall through to the refusal.
  const std::string whole = lowered(text);
  if (whole == "/q" || whole == "/quiet") {
    out->kind = Switch::Kind::kQuiet;
    return true;
  }
  *why = (looksLikeSwitch(text) ? "unknown switch " : "stray argument ") + quoted(text);
  return false;
}

}  // namespace

CommandLine readCommandLine(const Arguments& args, bool loneFileAllowed) {
  CommandLine line;
  std::vector<std::string> texts;
  // Counting starts at 1, which skips the program's name. An empty argument is kept here so that
  // it can be refused below with its position.
  for (uint32_t n = 1;; ++n) {
    std::string text;
    int r = args.get(n, &text);
    if (r == kArgumentMissing) break;
    if (r == kUnbalancedQuotes) {
      line.request = CommandLine::Request::kRefused;
      line.refusal = "the command line has an unbalanced double quote";
      return line;
    }
    texts.push_back(text);
  }

  // Help and the version are all that is done, wherever they stand.
  for (const std::string& t : texts) {
    if (t == "--help" || t == "-h" || t == "/?") {
      line.request = CommandLine::Request::kHelp;
      return line;
    }
  }
  for (const std::string& t : texts) {
    if (t == "--version") {
      line.request = CommandLine::Request::kVersion;
      return line;
    }
  }
  // A sole non-switch text, even an empty one, returns kSwitches with no switches.
  if (loneFileAllowed && texts.size() == 1 && !looksLikeSwitch(texts[0])) return line;

  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    std::string why;
    Switch s;
    if (text.empty()) {
      why = "argument " + std::to_string(i + 1) + " is empty";
    } else if (readSwitch(text, &s, &why)) {
      // The duplicate check compares kinds rather than texts, so "/q" then "/quiet", or "/i=a"
      // then "/I=b", collide. The message names the earlier text.
      for (const Switch& earlier : line.switches) {
        if (earlier.kind == s.kind) {
          why = quoted(text) + " repeats the switch " + quoted(earlier.text);
          break;
        }
      }
    }
    // why is set by a refused switch, by an empty argument or by a duplicate. The switches are
    // cleared so that a refused line carries none.
    if (!why.empty()) {
      line.request = CommandLine::Request::kRefused;
      line.refusal = why;
      line.switches.clear();
      return line;
    }
    line.switches.push_back(std::move(s));
  }
  return line;
}

bool parseRecoveryCount(std::string_view text, uint32_t* count) {
  uint32_t v = 0;
  if (!parseDecimal(text, &v) || v > 9999) return false;
  *count = v;
  return true;
}

}  // namespace trep
