/*
 * Turns the arguments after the program name into a Subcommand: the first must be a verb, then
 * each later argument is an operand or an option looked up in kOptions, checked against what that
 * verb takes, and stored by apply, which refuses bad values. After the loop, help returns at once;
 * otherwise the file count, standard-stream use, option pairings and path lengths are checked in
 * that order. parseSizeWithUnit and presetIndexOfMedium read the value of -s. Any refusal comes
 * back as a fresh Subcommand holding only the verb and the reason.
 */
#include "app/unix/subcommand.h"

#include "app/command_line.h"
#include "platform/decimal.h"
#include "planning/size_arithmetic.h"

namespace trep {
namespace {

// The medium names: the window's list in lower case without blanks.
std::string mediumNameOf(const char* listName) {
  // Blanks are dropped before lowering, so a list name written with spaces matches one word on the
  // command line.
  std::string out;
  for (const char* c = listName; *c != '\0'; ++c)
    if (*c != ' ') out.push_back(*c);
  return lowered(out);
}

// The wizard's DVD button: entry 19 of the preset table.
constexpr int kDvdPreset = 19;

enum class Takes { kNothing, kValue };

struct Option {
  const char* shortName;  // "-s", or nullptr
  const char* longName;   // "--size"
  Takes takes;
};

// The parser takes the first entry that matches. Joined forms ("-svalue", "--size=value") exist
// only for options that take a value, so grouped flags such as "-qv" are refused as an unknown
// option.
const Option kOptions[] = {
    {"-s", "--size", Takes::kValue},     {"-n", "--count", Takes::kValue},
    {"-o", "--output", Takes::kValue},   {"-r", "--recovery", Takes::kValue},
    {nullptr, "--name", Takes::kValue},  {"-q", "--quiet", Takes::kNothing},
    {"-v", "--verbose", Takes::kNothing}, {"-f", "--force", Takes::kNothing},
    {"-h", "--help", Takes::kNothing},   {nullptr, "--no-index", Takes::kNothing},
};

// Which options each verb takes, by long name.
bool verbTakes(Subcommand::Verb verb, const std::string& longName) {
  // Help, quiet and verbose go with every verb; split takes every option, join only adds --output
  // and --force, and check falls to the default and takes nothing more.
  if (longName == "--help" || longName == "--quiet" || longName == "--verbose") return true;
  switch (verb) {
    case Subcommand::Verb::kSplit:
      return true;
    case Subcommand::Verb::kJoin:
      return longName == "--output" || longName == "--force";
    default:
      return false;
  }
}

const char* verbName(Subcommand::Verb verb) {
  switch (verb) {
    case Subcommand::Verb::kSplit: return "split";
    case Subcommand::Verb::kJoin: return "join";
    case Subcommand::Verb::kCheck: return "check";
    default: return "";
  }
}

// Applies option `o` with `value` (when it takes one); false with *why set
// when the value is refused.
bool apply(const Option& o, const std::string& written, const std::string& value,
           Subcommand* c, std::string* why) {
  // --size and --count share one check, so either one given twice, or the two together, is
  // refused, naming the option as the user wrote it.
  const std::string name = o.longName;
  if (name == "--size") {
    if (c->segmentBytes != 0 || c->presetIndex != 0 || c->segmentCount != 0) {
      *why = "give the segments' size or their number once (" + quoted(written) + ")";
      return false;
    }
    // A medium name is tried first; only when none matches is the value read as a number with a
    // unit. A returned index of 0 means no medium. sizeText keeps the user's spelling for later
    // messages.
    int preset = presetIndexOfMedium(lowered(value));
    if (preset != 0) {
      c->presetIndex = preset;
      c->sizeText = value;
      return true;
    }
    uint64_t bytes = 0;
    bool tooLarge = false;
    if (!parseSizeWithUnit(value, &bytes, &tooLarge)) {
      *why = tooLarge ? "the segment size " + quoted(value) +
                            " is too large to count: more than 2^64 bytes"
                      : "the segment size " + quoted(value) +
                            " is not valid: write a number with an optional unit (10M, 700MB, "
                            "4G) or a medium (cd80, dvd, ...)";
      return false;
    }
    c->segmentBytes = bytes;
    c->sizeText = value;
    return true;
  }
  if (name == "--count") {
    if (c->segmentBytes != 0 || c->presetIndex != 0 || c->segmentCount != 0) {
      *why = "give the segments' size or their number once (" + quoted(written) + ")";
      return false;
    }
    uint32_t n = 0;
    // 1 to 9999, the most segments a series holds.
    if (!parseDecimal(value, &n) || n < 1 || n > 9999) {
      *why = "the number of segments " + quoted(value) + " is not valid: 1 to 9999";
      return false;
    }
    c->segmentCount = n;
    return true;
  }
  if (name == "--recovery") {
    uint32_t n = 0;
    if (!parseDecimal(value, &n) || n < 1 || n > 9999) {
      *why = "the number of recovery files " + quoted(value) + " is not valid: 1 to 9999";
      return false;
    }
    c->recoveryCount = n;
    return true;
  }
  if (name == "--output") {
    if (value.empty()) {
      *why = quoted(written) + " names no folder";
      return false;
    }
    // "-" as output means standard output, which only a join writes.
    if (value == "-" && c->verb != Subcommand::Verb::kJoin) {
      *why = "only a join writes to standard output (-o -)";
      return false;
    }
    c->output = value;
    return true;
  }
  if (name == "--name") {
    // The name must be a single path component: no slash, and not "." or "..".
    if (value.empty() || value.find('/') != std::string::npos || value == "." || value == "..") {
      *why = "the name " + quoted(value) + " is not a file name";
      return false;
    }
    c->name = value;
    return true;
  }
  if (name == "--quiet") c->quiet = true;
  if (name == "--verbose") c->verbose = true;
  if (name == "--force") c->force = true;
  if (name == "--no-index") c->noIndex = true;
  if (name == "--help") c->help = true;
  return true;
}

}  // namespace

bool isSubcommandVerb(std::string_view argument) {
  return argument == "split" || argument == "join" || argument == "check";
}

// Reads digits followed by an optional unit, in any case: a letter k, m, g or t, then nothing or
// "ib" for steps of 1024, or "b" for steps of 1000. For example, "700MB" gives 700 * 1000^2 =
// 700000000, while "4G" gives 4 * 1024^3 = 4294967296. Any other unit, a missing number or a zero
// size returns false.
bool parseSizeWithUnit(std::string_view text, uint64_t* bytes, bool* tooLarge) {
  bool overflow = false;
  // Callers may pass no tooLarge, and a local flag stands in so the code below can always write
  // through the pointer.
  if (tooLarge == nullptr) tooLarge = &overflow;
  *tooLarge = false;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return false;
  uint64_t number = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    // This is the test for number * 10 + digit exceeding UINT64_MAX, made before the multiply
    // wraps. Parsing goes on after an overflow so that a bad unit is still reported as invalid.
    if (number > (UINT64_MAX - digit) / 10) overflow = true;
    number = number * 10 + digit;
  }
  const std::string unit = lowered(text.substr(digits));
  uint64_t step = 1;
  int power = 0;
  if (!unit.empty()) {
    const std::string letters = "kmgt";
    std::size_t at = letters.find(unit[0]);
    if (at == std::string::npos) return false;
    power = static_cast<int>(at) + 1;
    const std::string rest = unit.substr(1);
    if (rest.empty() || rest == "ib")
      step = 1024;
    else if (rest == "b")
      step = 1000;
    else
      return false;
  }
  uint64_t value = number;
  // The unit step is applied once per power: for "3t" with step 1024 the loop runs four times. The
  // loop stops at the first overflow.
  for (int i = 0; i < power && !overflow; ++i) {
    if (value > UINT64_MAX / step) overflow = true;
    value *= step;
  }
  // Only a size written well is too large; "99999999999999999999X" is not valid.
  if (overflow) {
    *tooLarge = true;
    return false;
  }
  // "0" and "0K" are not valid sizes, and they are not too large either.
  if (value == 0) return false;
  *bytes = value;
  return true;
}

int presetIndexOfMedium(std::string_view name) {
  // "dvd" is answered before the table is scanned. The scan starts at entry 1, so entry 0 never
  // matches and 0 stays free to mean no medium.
  if (name == "dvd") return kDvdPreset;
  for (int i = 1; i < kPresetListEntries; ++i)
    if (name == mediumNameOf(kPresetNames[i])) return i;
  return 0;
}

std::vector<std::string> mediumNames() {
  std::vector<std::string> names;
  for (int i = 1; i < kPresetListEntries; ++i) names.push_back(mediumNameOf(kPresetNames[i]));
  // "dvd" goes last, after the table names, in the same order presetIndexOfMedium tries them.
  names.push_back("dvd");
  return names;
}

Subcommand readSubcommand(const std::vector<std::string>& args) {
  Subcommand c;
  if (args.empty() || !isSubcommandVerb(args[0])) {
    c.refusal = "no subcommand";
    return c;
  }
  c.verb = args[0] == "split"  ? Subcommand::Verb::kSplit
           : args[0] == "join" ? Subcommand::Verb::kJoin
                               : Subcommand::Verb::kCheck;
  const std::string verb = verbName(c.verb);
  std::vector<std::string> files;
  bool optionsEnded = false;
  std::string why;
  // The loop stops at the first reason found; later arguments are not read.
  for (std::size_t i = 1; i < args.size() && why.empty(); ++i) {
    const std::string& a = args[i];
    // An operand is "-" alone, anything not starting with '-', or anything after "--". An empty
    // argument is refused by its position, with the verb counted as argument 1, so {"split", ""}
    // gives "argument 2 is empty".
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      if (a.empty()) {
        why = "argument " + std::to_string(i + 1) + " is empty";
        break;
      }
      files.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value", "--name value", "-s value", "-svalue".
    const Option* found = nullptr;
    std::string value;
    bool joined = false;
    for (const Option& o : kOptions) {
      const std::string longName = o.longName;
      if (a == longName || (o.shortName != nullptr && a == o.shortName)) {
        found = &o;
        break;
      }
      if (o.takes == Takes::kValue && a.compare(0, longName.size() + 1, longName + "=") == 0) {
        found = &o;
        value = a.substr(longName.size() + 1);
        joined = true;
        break;
      }
      if (o.takes == Takes::kValue && o.shortName != nullptr && a.size() > 2 &&
          a.compare(0, 2, o.shortName) == 0 && a[1] != '-') {
        found = &o;
        value = a.substr(2);
        joined = true;
        break;
      }
    }
    if (found == nullptr) {
      why = "unknown option " + quoted(a) + " for trep " + verb;
      break;
    }
    if (!verbTakes(c.verb, found->longName)) {
      why = "trep " + verb + " takes no option " + quoted(a);
      break;
    }
    // A separate value is always the next argument, even when it starts with '-', so "-o -" sets
    // the output to standard output.
    if (found->takes == Takes::kValue && !joined) {
      if (i + 1 >= args.size()) {
        why = "option " + quoted(a) + " needs a value";
        break;
      }
      value = args[++i];
    }
    if (!apply(*found, a, value, &c, &why)) break;
  }
  // Help skips the file and pairing checks, so "trep split --help" needs no file. A refusal found
  // earlier still wins over help.
  if (why.empty() && c.help) return c;
  if (why.empty()) {
    if (files.empty())
      why = std::string(c.verb == Subcommand::Verb::kSplit ? "no file" : "no segment") +
            " given";
    else if (files.size() > 1)
      why = "one file at a time: " + quoted(files[1]) + " is one too many";
  }
  // The pairing checks run in order, and the first that fails gives the reason. The length check
  // is skipped for "-", since that names a stream, not a path.
  if (why.empty()) {
    c.input = files[0];
    if (c.input == "-" && c.verb != Subcommand::Verb::kSplit)
      why = "only a split reads standard input (-)";
    else if (c.input == "-" && c.name.empty())
      why = "a split of standard input needs --name NAME, the name the join gives the file";
    else if (c.input != "-" && !c.name.empty())
      why = "--name is for a split of standard input (-)";
    else if (c.noIndex && c.recoveryCount != 0)
      why = "-r writes the index with its recovery files: --no-index cannot go with it";
    else if (c.quiet && c.verbose)
      why = "-q and -v ask for opposite things";
    // Checked here, where the paths enter, and never cut to another path.
    for (const std::string* path : {&c.input, &c.output})
      if (why.empty() && *path != "-" && !PathText::fits(*path))
        why = "the path " + quoted(*path) + " is longer than " +
              std::to_string(PathText::kMaxLength) + " characters";
  }
  // A fresh Subcommand is returned so that no field set by an option applied earlier reaches the
  // caller with a refusal.
  if (!why.empty()) {
    Subcommand refused;
    refused.verb = c.verb;
    refused.refusal = why;
    return refused;
  }
  return c;
}

}  // namespace trep
