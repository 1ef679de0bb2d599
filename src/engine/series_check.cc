#include "engine/series_check.h"

#include <algorithm>
#include <memory>

#include "engine/checksum.h"
#include "engine/exit_codes.h"
#include "engine/segment_format.h"

namespace trep {

namespace {

// The recorded checksum over the payloads of the segments the survey found,
// in order, as the join reads them.
ChecksumReading checksumPass(Platform& platform, const JobSettings& job,
                             const SeriesSurvey& survey, const std::atomic<bool>& stop,
                             CheckProgress* progress, Status* failure) {
  CrcStream crc(job.fileSize);
  std::vector<uint8_t> buffer(4u << 20);
  if (progress != nullptr) {
    progress->total = job.fileSize;
    progress->phase = JobPhase::kChecksum;
  }
  for (const SegmentFinding& s : survey.segments) {
    if (stop) break;
    if (progress != nullptr) progress->segment = s.number;
    std::unique_ptr<File> f = platform.openFile(s.path, FileAccess::kRead, FileShare::kRead,
                                                FileCreate::kOpenExisting, kAttributeNormal,
                                                failure);
    if (!f) return ChecksumReading::kUnread;
    if (Status sought = f->seek(segmentHeaderBytes(s.number)); !sought) {
      *failure = sought;
      return ChecksumReading::kUnread;
    }
    for (;;) {
      uint32_t got = 0;
      if (Status read = f->read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
          !read) {
        *failure = read;
        return ChecksumReading::kUnread;
      }
      if (got == 0) break;
      crc.add(buffer.data(), got);
      if (progress != nullptr) progress->done = crc.bytes();
      if (stop) break;
    }
  }
  uint32_t value = 0;
  return crc.bytes() == job.fileSize && crc.value(&value) && value == job.fileCrc
             ? ChecksumReading::kGood
             : ChecksumReading::kBad;
}

// The bytes: by the recovery files where they are this series', every
// byte by its MD5; else by the recorded checksum, which reads part of them.
void readTheBytes(Platform& platform, const JobSettings& job, const SeriesSurvey& survey,
                  const std::atomic<bool>& stop, CheckProgress* progress, SeriesCheck* check) {
  if (survey.firstInUse() != nullptr || survey.setUse == SetUse::kAmbiguous) {
    // Nothing to read: the join would not begin either.
  } else if (survey.setUse == SetUse::kUsed) {
    recovery::RepairOptions options;
    options.workFolder = survey.folder;
    options.checkOnly = true;
    options.keepGoing = [&stop] { return !stop.load(); };
    if (progress != nullptr) {
      progress->total = recovery::bytesToCheck(survey.set);
      progress->phase = JobPhase::kCheckingSegments;
      options.bytesChecked = &progress->done;
    }
    check->repair =
        recovery::repairSeries(platform, survey.set, survey.folder, survey.base, options);
  } else if (job.rawSeries || job.headerLost || job.fileCrc == 0) {
    check->checksum = ChecksumReading::kNotRecorded;
  } else if (job.encrypt) {
    check->checksum = ChecksumReading::kScrambled;
  } else if (const SegmentFinding* s = survey.firstUnreadable()) {
    check->checksum = ChecksumReading::kUnread;
    check->readFailure = s->why;
  } else {
    // A later segment whose first 8 bytes are not the magic is read on past
    // them by the join, as here; any other finding leaves the sum unread.
    bool sized = true;
    for (const SegmentFinding& s : survey.segments)
      if (s.state != SegmentState::kThere && s.state != SegmentState::kNoMagic) sized = false;
    check->checksum =
        sized ? checksumPass(platform, job, survey, stop, progress, &check->readFailure)
              : ChecksumReading::kNotChecked;
  }
}

// Every segment, as the survey found it and the recovery files judged it.
void judgeSegments(const SeriesSurvey& survey, SeriesCheck* check) {
  const bool used = survey.setUse == SetUse::kUsed;
  const std::vector<uint32_t>& damagedBySet = check->repair.damaged;
  for (const SegmentFinding& s : survey.segments) {
    SegmentCheck c;
    c.finding = &s;
    if (s.state == SegmentState::kInUse) {
      c.health = SegmentHealth::kInUse;
      c.what = segmentStateText(s);
    } else if (s.state == SegmentState::kMissing || s.state == SegmentState::kNotAFile) {
      c.health = SegmentHealth::kMissing;
      c.what = segmentStateText(s);
    } else if (s.state == SegmentState::kNoMagic && !used) {
      c.health = SegmentHealth::kIntact;  // its payload is what the join reads
      c.what = segmentStateText(s) + " (the join reads on past them)";
    } else if (s.state != SegmentState::kThere) {
      c.health = SegmentHealth::kDamaged;
      c.what = segmentStateText(s);
    } else if (used && std::find(damagedBySet.begin(), damagedBySet.end(), s.number) !=
                           damagedBySet.end()) {
      c.health = SegmentHealth::kDamaged;
      c.what = survey.set.recovery.empty()
                   ? "damaged: its bytes are not those the index records"
                   : "damaged: its bytes are not those the recovery files record";
    }
    switch (c.health) {
      case SegmentHealth::kIntact: ++check->intact; break;
      case SegmentHealth::kMissing: ++check->missing; break;
      case SegmentHealth::kDamaged: ++check->damaged; break;
      case SegmentHealth::kInUse: ++check->inUse; break;
    }
    check->segments.push_back(std::move(c));
  }
}

CheckVerdict verdictOf(const JobSettings& job, const SeriesSurvey& survey,
                       const SeriesCheck& check) {
  if (survey.firstInUse() != nullptr) return CheckVerdict::kInUse;
  const bool used = survey.setUse == SetUse::kUsed;
  // The join would not begin (two sets it cannot tell apart, a lost header
  // with no set of the series to rebuild it from) or could not vouch for
  // what it makes (a set that may be the series' records other bytes).
  if (survey.setUse == SetUse::kAmbiguous || survey.setUse == SetUse::kUnconfirmed ||
      (job.headerLost && !used))
    return CheckVerdict::kNotMendable;
  if (used) {
    switch (check.repair.outcome) {
      case recovery::RepairOutcome::kIntact: return CheckVerdict::kWhole;
      case recovery::RepairOutcome::kRepairable:
      case recovery::RepairOutcome::kRepaired: return CheckVerdict::kMendable;
      default: return CheckVerdict::kNotMendable;
    }
  }
  if (check.checksum == ChecksumReading::kUnread) return CheckVerdict::kUnreadable;
  if (check.missing != 0 || check.damaged != 0 || check.checksum == ChecksumReading::kBad)
    return CheckVerdict::kNotMendable;
  return CheckVerdict::kNoDamageSeen;
}

}  // namespace

SeriesCheck checkSeries(Platform& platform, const JobSettings& job, const SeriesSurvey& survey,
                        const std::atomic<bool>& stop, CheckProgress* progress) {
  SeriesCheck check;
  readTheBytes(platform, job, survey, stop, progress, &check);
  check.stopped = stop.load();
  if (check.stopped) return check;
  judgeSegments(survey, &check);
  check.verdict = verdictOf(job, survey, check);
  if (survey.count != 0) check.beyond = segmentFilesBeyond(survey.folder, survey.base, survey.count);
  return check;
}

int exitCodeOf(CheckVerdict verdict) {
  switch (verdict) {
    case CheckVerdict::kWhole:
    case CheckVerdict::kNoDamageSeen: return kExitFinished;
    case CheckVerdict::kMendable: return kExitCheckMendable;
    case CheckVerdict::kNotMendable: return kExitCheckNotMendable;
    case CheckVerdict::kInUse: return kExitInUse;
    case CheckVerdict::kUnreadable: return kExitAborted;
  }
  return kExitCheckNotMendable;
}

}  // namespace trep
