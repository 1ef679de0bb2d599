// trep check's reading of a series, in the engine: every segment judged as
// the join would judge it (by the recovery files where they are the
// series', else by the recorded checksum), and the verdict the join's
// outcome implies. The face says it in its own words.
#ifndef TREP_ENGINE_SERIES_CHECK_H_
#define TREP_ENGINE_SERIES_CHECK_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/job.h"
#include "engine/job_events.h"
#include "engine/recovery/repair.h"
#include "engine/series_survey.h"
#include "platform/platform.h"

namespace trep {

// What the recorded checksum said of the series, where no recovery files
// of it were used.
enum class ChecksumReading {
  kNotRecorded,  // none recorded (a headerless series, a lost header, 0)
  kNotChecked,   // segments are missing or of the wrong size
  kScrambled,    // the payloads are scrambled: the checksum is of the plain bytes
  kGood,         // it matches (it reads only part of the bytes)
  kBad,          // it does not: the data is damaged
  kUnread,       // a segment cannot be read (readFailure says why)
};

// The check's verdict, as the join's outcome would be.
enum class CheckVerdict {
  kWhole,         // every byte checked by the recovery files, nothing to mend
  kNoDamageSeen,  // nothing found, by a checksum that reads part of the bytes or by nothing
  kMendable,      // the join mends it from the recovery files
  kNotMendable,   // the join would end 1 or 6, or refuse
  kInUse,         // a segment is held by another job: not checked
  kUnreadable,    // a segment cannot be read
};

enum class SegmentHealth { kIntact, kMissing, kDamaged, kInUse };

struct SegmentCheck {
  const SegmentFinding* finding = nullptr;  // in SeriesCheck::survey
  SegmentHealth health = SegmentHealth::kIntact;
  // What is wrong, or what the join does about it, in words; empty for a
  // segment that is simply intact.
  std::string what;
};

// Where a running check is, for a face that shows it from another thread.
struct CheckProgress {
  // kCheckingSegments (by the recovery files) or kChecksum (of segment
  // `segment`); kStarting before either.
  std::atomic<JobPhase> phase{JobPhase::kStarting};
  std::atomic<uint32_t> segment{0};
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
};

struct SeriesCheck {
  ChecksumReading checksum = ChecksumReading::kNotRecorded;
  Status readFailure;               // kUnread: the segment and the system's reason
  recovery::RepairReport repair;    // where the set was used
  std::vector<SegmentCheck> segments;
  uint32_t intact = 0, missing = 0, damaged = 0, inUse = 0;
  CheckVerdict verdict = CheckVerdict::kNoDamageSeen;
  // Segment files of the base numbered beyond the series' count, by number:
  // not the series', said beside it; the verdict is the series' alone.
  std::vector<std::string> beyond;
  bool stopped = false;             // `stop` was set: nothing above is the answer
};

// Checks the series `survey` found for `job` (the analysis's reading of it).
// Reads every byte the set or the checksum covers; returns early, with
// `stopped`, once `stop` is set.
SeriesCheck checkSeries(Platform& platform, const JobSettings& job, const SeriesSurvey& survey,
                        const std::atomic<bool>& stop, CheckProgress* progress);

// The exit code of trep check for a verdict, as the join's outcome implies
// it: 0 the join ends 0 with nothing to mend, 1 it mends the damage and
// ends 0, 6 it cannot give the original (its 1 or 6), 7 a segment is in use
// by another job, 99 a segment cannot be read (the join aborts).
int exitCodeOf(CheckVerdict verdict);

}  // namespace trep

#endif  // TREP_ENGINE_SERIES_CHECK_H_
