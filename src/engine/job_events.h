// What a running job tells the face that shows it, as typed values: which
// phase it is in (with its segment and counts) and the figures the window
// shows. Each face turns them into its own words: the window into its
// title, trep into its progress line. No face reads text the engine wrote.
#ifndef TREP_ENGINE_JOB_EVENTS_H_
#define TREP_ENGINE_JOB_EVENTS_H_

#include <cstdint>
#include <string>

#include "platform/program_texts.h"

namespace trep {

enum class JobPhase : uint8_t {
  kStarting,          // nothing told yet: the job reads its source or its series
  kChecksum,          // reading a whole file for its checksum (split: the source;
                      // join: the rebuilt file); bytesMoved counts, up to `bytes`
  kSplitting,         // writing segment `segment` of `count` (0: a stream, count unknown)
  kJoining,           // reading segment `segment`, of the series `base`
  kRecoveryData,      // a split from a stream: recovery data of segment `segment`
  kWritingRecovery,   // a split: the recovery files; phaseBytesDone/Total count
  kCheckingSegments,  // a join: every segment checked against its recovery files
  kRebuilding,        // a join: segments rebuilt from the recovery files
};

// One phase entered. The copy phases (checksum, splitting, joining) count
// in JobSettings::bytesMoved, the others in phaseBytesDone and
// phaseBytesTotal, which are set before the phase is told.
struct PhaseEvent {
  PhaseEvent() = default;
  PhaseEvent(JobPhase p, uint32_t n = 0, uint32_t of = 0, uint64_t total = 0)
      : phase(p), segment(n), count(of), bytes(total) {}

  JobPhase phase = JobPhase::kStarting;
  uint32_t segment = 0;  // 1-based, for splitting, joining and recovery data
  uint32_t count = 0;    // segments in the series; 0 where not known yet
  // kChecksum: the bytes the checksum reads (it reads as far as the low 32
  // bits of the size reach). Copy phases: the bytes the job moves in all,
  // 0 where not known (a stream).
  uint64_t bytes = 0;
  std::string base;      // kJoining: the series' four-character base name
};

// The checksum phase over a file of `fileSize` bytes.
inline PhaseEvent checksumPhase(uint64_t fileSize) {
  return PhaseEvent(JobPhase::kChecksum, 0, 0, fileSize & 0xFFFFFFFFu);
}

// The words both faces use for the phases of recovery files ("Writing
// recovery files", "Recovery data of segment 3", ...); empty for the others,
// which each face names in its own way.
inline std::string recoveryPhaseText(const PhaseEvent& event) {
  switch (event.phase) {
    case JobPhase::kRecoveryData: return kRecoveryDataOfSegment + std::to_string(event.segment);
    case JobPhase::kWritingRecovery: return kWritingRecovery;
    case JobPhase::kCheckingSegments: return kCheckingSegments;
    case JobPhase::kRebuilding: return kRebuildingSegments;
    default: return std::string();
  }
}

// The face of a running job. Called on the job's thread; an implementation
// that another thread reads keeps what it was told under its own lock.
class JobEvents {
 public:
  virtual ~JobEvents() = default;
  virtual void enterPhase(const PhaseEvent& event) = 0;
  virtual void showSegmentCount(uint32_t count) = 0;
  virtual void showCrc(uint32_t crc) = 0;
};

}  // namespace trep

#endif  // TREP_ENGINE_JOB_EVENTS_H_
