// The process exit codes of both programs, in one place. A job ends the
// process with its jobResult (finished, CRC failed, aborted); the others
// are the program's own.
#ifndef TREP_ENGINE_EXIT_CODES_H_
#define TREP_ENGINE_EXIT_CODES_H_

#include "engine/job.h"

namespace trep {

constexpr int kExitFinished = static_cast<int>(kResultFinished);    // 0
constexpr int kExitCrcFailed = static_cast<int>(kResultCrcFailed);  // 1
constexpr int kExitUsage = 2;            // the arguments did not lead to a job, or were refused
constexpr int kExitDirectoryError = 3;   // the output folder could be neither made nor found
constexpr int kExitAnotherInstance = 4;  // another instance still ran after the wait
constexpr int kExitMemoryError = 5;      // no work buffer at any size
constexpr int kExitNotRepairable = static_cast<int>(kResultNotRepairable);  // 6
// A segment is held by another job (a join holds its segments alone): not
// damage, and gone when that job ends; try again then.
constexpr int kExitInUse = 7;
constexpr int kExitAborted = static_cast<int>(kResultAborted);      // 99

// "trep check" besides 0 (whole, or no damage seen), 2 (no series to
// check), 7 and 99: the damage can be mended by the recovery files (a join
// mends it as it goes), or it cannot (as a join's 6).
constexpr int kExitCheckMendable = 1;
constexpr int kExitCheckNotMendable = kExitNotRepairable;

}  // namespace trep

#endif  // TREP_ENGINE_EXIT_CODES_H_
