// The process exit codes of both programs, in one list: Trep.exe and trep
// (its switches and its subcommands) end with these and no others. A job
// ends the process with its jobResult, whose values job.h takes from here;
// the others are the program's own. The numbers never change: scripts test
// them.
#ifndef TREP_ENGINE_EXIT_CODES_H_
#define TREP_ENGINE_EXIT_CODES_H_

namespace trep {

constexpr int kExitFinished = 0;         // the job did what was asked; also help and version
constexpr int kExitCrcFailed = 1;        // the rebuilt file is not the one the series recorded
constexpr int kExitUsage = 2;            // the arguments did not lead to a job, or were refused
constexpr int kExitDirectoryError = 3;   // the output folder could be neither made nor found
constexpr int kExitAnotherInstance = 4;  // another instance still ran after the wait
constexpr int kExitMemoryError = 5;      // no work buffer at any size
constexpr int kExitNotRepairable = 6;    // more of the series lost than its recovery files rebuild
constexpr int kExitInUse = 7;            // a segment is held by another job: try again when it ends
constexpr int kExitAborted = 99;         // stopped: by the user, a refusal or a failure

// trep check, besides kExitFinished (nothing to mend), kExitUsage (no
// series to check), kExitInUse and kExitAborted (a segment cannot be read):
constexpr int kExitCheckMendable = 1;     // damaged, and a join mends it from the recovery files
constexpr int kExitCheckNotMendable = 6;  // damaged beyond mending, as a join's 1 or 6 would say

}  // namespace trep

#endif  // TREP_ENGINE_EXIT_CODES_H_
