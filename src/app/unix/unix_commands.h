// trep's subcommands on a POSIX system: split, join and check, run with the
// conventions of the tools Unix users know (output in the current folder,
// no question without a terminal, progress on a terminal only, pipes).
#ifndef TREP_APP_UNIX_UNIX_COMMANDS_H_
#define TREP_APP_UNIX_UNIX_COMMANDS_H_

#include "app/unix/subcommand.h"
#include "engine/exit_codes.h"
#include "engine/job.h"
#include "platform/status.h"

namespace trep {

// Runs one subcommand line, read and not refused, and returns the exit code.
int runSubcommand(const Subcommand& command);

// The usage text of a verb (Verb::kNone: the overview of all three).
const char* subcommandUsage(Subcommand::Verb verb);

}  // namespace trep

#endif  // TREP_APP_UNIX_UNIX_COMMANDS_H_
