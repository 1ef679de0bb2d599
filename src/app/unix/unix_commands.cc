/*
 * Holds the usage texts for the three verbs and starts a parsed subcommand. runSubcommand prints
 * the verb's usage on stdout when help was asked and ends with kExitFinished, without building a
 * Run. Otherwise it builds a Run from the Subcommand and passes it to splitCommand, joinCommand or
 * checkCommand, whose return value becomes the exit code. A Subcommand with no verb gets the
 * overview as its usage and kExitUsage from the run.
 */
#include "app/unix/unix_commands.h"

#include <cstdio>

#include "app/unix/run.h"
#include "engine/exit_codes.h"

namespace trep {
namespace {

// The overview returned for a Subcommand whose verb is kNone.
const char kOverview[] =
    "Usage: trep split FILE [-s SIZE | -n COUNT] [-o DIR] [-r N | --no-index]\n"
    "                  [-q|-v] [-f]\n"
    "       trep split - --name NAME [-s SIZE] [-o DIR] [-r N | --no-index]\n"
    "                  [-q|-v] [-f]\n"
    "       trep join SEGMENT [-o DIR | -o -] [-q|-v] [-f]\n"
    "       trep check SEGMENT [-q|-v]\n"
    "       trep COMMAND --help\n";

// The options and exit codes described here should agree with readSubcommand's refusals and the
// split's own results. A changed rule there needs the text changed too.
const char kSplitUsage[] =
    "Usage: trep split FILE [options]\n"
    "       trep split - --name NAME [options]\n"
    "Cuts FILE (or standard input, \"-\") into a numbered series of segment files\n"
    "(NAME0001.trp, NAME0002.trp, ... named after the first four characters of\n"
    "the file's name) in the current folder, and the index NAME.par2 beside\n"
    "them: the MD5 of every segment, a few kilobytes, by which a join or check\n"
    "finds any changed byte (par2 reads it too).\n"
    "  -s, --size SIZE    the size no segment file exceeds, its header included:\n"
    "                     bytes with an optional unit, K, M, G, T (steps of\n"
    "                     1024) or KB, MB, GB, TB (steps of 1000); or a medium:\n"
    "                     email, floppy, supflop, zip100, zip250, zip750, cd74,\n"
    "                     cd80, flash64m ... flash4g, dvdsl, dvddl, dvd\n"
    "                     (default 512K). A segment carries at most 4200000000\n"
    "                     bytes of the file; a series at most 9999 segments\n"
    "  -n, --count COUNT  COUNT segments of one size, the last at most as large\n"
    "                     (1 to 9999); where no size gives COUNT, the nearest\n"
    "                     count below, said on stderr\n"
    "  -o, --output DIR   write the series into DIR (made when missing)\n"
    "  -r, --recovery N   also write N recovery files (PAR2): any N lost or\n"
    "                     damaged segments can then be rebuilt\n"
    "      --no-index     write no index: the series is then checked only by\n"
    "                     its quick checksum, which misses most changed bytes\n"
    "      --name NAME    the name of the data read from standard input, which\n"
    "                     the join gives the rebuilt file\n"
    "  -f, --force        replace files of the same names without asking\n"
    "  -q, --quiet        nothing but errors, also on a terminal\n"
    "  -v, --verbose      progress and the summary also when stderr is no terminal\n"
    "FILE is split whatever its name, also NAME0001.trp (into another folder).\n"
    "Without a terminal no question is asked: files in the way are replaced\n"
    "with --force; without it the split refuses (exit 2) and names the file.\n"
    "Exit codes: 0 done, 2 refused, 3 the folder cannot be made, 99 aborted.\n";

// The rebuilt file's name comes from the series itself. Only "-o -" sends the bytes to stdout, and
// then a checksum or size mismatch is reported only at the end.
const char kJoinUsage[] =
    "Usage: trep join SEGMENT [options]\n"
    "Rebuilds the original file from any segment of its series (and its\n"
    "recovery files, when some lie beside it) into the current folder.\n"
    "  -o, --output DIR   write the rebuilt file into DIR (made when missing)\n"
    "  -o -               write the rebuilt bytes to standard output\n"
    "  -f, --force        replace a file of the same name without asking\n"
    "  -q, --quiet        nothing but errors, also on a terminal\n"
    "  -v, --verbose      progress and the summary also when stderr is no terminal\n"
    "To standard output the size and checksum are checked as the bytes go out;\n"
    "a mismatch is said on stderr at the end, and the exit code is 1.\n"
    "Exit codes: 0 done, 1 checksum or size wrong, 2 refused, 3 the folder\n"
    "cannot be made, 6 segments missing or more damage than the recovery files\n"
    "mend, 7 a segment is in use by another job, 99 aborted.\n";

// Check accepts only -q and -v; readSubcommand refuses -o and --force for it.
const char kCheckUsage[] =
    "Usage: trep check SEGMENT [-q|-v]\n"
    "Reads the whole series of SEGMENT and its recovery files, writes nothing,\n"
    "and says which segments are present, intact, missing or damaged, and\n"
    "whether the recovery files can mend them. The report goes to stdout.\n"
    "  -q, --quiet        no report: the exit code only\n"
    "Exit codes: 0 the series is whole (or, without index or recovery files, no\n"
    "damage found), 1 damaged or incomplete and the recovery files can mend it (a join\n"
    "mends it as it goes), 2 no series to check, 6 damaged or incomplete beyond\n"
    "what recovery files mend, 7 a segment is in use by another job, 99 aborted\n"
    "or a segment cannot be read.\n";

}  // namespace

// Any verb other than the three, kNone included, falls to the overview.
const char* subcommandUsage(Subcommand::Verb verb) {
  switch (verb) {
    case Subcommand::Verb::kSplit: return kSplitUsage;
    case Subcommand::Verb::kJoin: return kJoinUsage;
    case Subcommand::Verb::kCheck: return kCheckUsage;
    default: return kOverview;
  }
}

int runSubcommand(const Subcommand& c) {
  // Help is checked before anything else, so "split --help" without a file prints usage instead of
  // being refused or starting a job.
  if (c.help) {
    std::fputs(subcommandUsage(c.verb), stdout);
    return kExitFinished;
  }
  Run r(c);
  switch (c.verb) {
    case Subcommand::Verb::kSplit: return splitCommand(r);
    case Subcommand::Verb::kJoin: return joinCommand(r);
    case Subcommand::Verb::kCheck: return checkCommand(r);
    // Reached only for a Subcommand with no verb. A Run has already been built for it by this
    // point.
    default: return kExitUsage;
  }
}

}  // namespace trep
