// trep check: what a join would make of a series, without writing.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "app/unix/run.h"
#include "engine/exit_codes.h"
#include "engine/naming.h"
#include "engine/series_check.h"
#include "engine/series_survey.h"

namespace trep {
namespace {

// What the progress line says of a running check.
std::string checkPhaseText(const CheckProgress& progress, const SeriesSurvey& survey) {
  if (progress.phase == JobPhase::kCheckingSegments)
    return survey.set.recovery.empty() ? "checking the segments against the index"
                                       : "checking the segments against the recovery files";
  const uint32_t n = progress.segment;
  if (progress.phase == JobPhase::kChecksum && n >= 1 && n <= survey.segments.size())
    return "checksum of " + fileNameOf(survey.segments[n - 1].path);
  return "checking the series";
}

// The engine's check of the series, on a thread of its own so that the
// terminal hears of it meanwhile.
SeriesCheck runCheck(Run& r, const SeriesSurvey& survey) {
  JobSettings& job = r.app.job;
  std::atomic<bool> stopped{false};
  // The check's own stop signal: no job of the engine's runs here.
  interrupts::duringJob([&stopped] { stopped = true; });
  ProgressLine line(r.terminal.progress);
  CheckProgress progress;
  std::atomic<bool> done{false};
  SeriesCheck check;
  std::thread checker([&] {
    check = checkSeries(*r.platform, job, survey, stopped, &progress);
    done = true;
  });
  JobPhase shown = JobPhase::kStarting;
  for (uint32_t ticks = 0; !done; ++ticks) {
    if (ticks % 5 == 0 && progress.phase != JobPhase::kStarting) {
      if (progress.phase != shown) {
        shown = progress.phase;
        line.restartClock(progress.done.load());
      }
      line.show(checkPhaseText(progress, survey), progress.done.load(), progress.total.load());
    }
    r.platform->sleepMs(50);
  }
  checker.join();
  line.clear();
  interrupts::jobOver();
  return check;
}

// A line for each segment not simply intact (each with -v), then the
// counts and a segment held by another job.
void reportSegments(const Run& r, const SeriesSurvey& survey, const SeriesCheck& check) {
  const JobSettings& job = r.app.job;
  for (const SegmentCheck& s : check.segments)
    if (!s.what.empty() || r.c.verbose)
      std::printf("%s: %s\n", fileNameOf(s.finding->path).c_str(),
                  s.what.empty() ? "intact" : s.what.c_str());

  const std::string name = job.headerLost ? survey.base : job.originalName.str();
  std::string counts = plural(survey.count, "segment", "segments") + ": " +
                       std::to_string(check.intact) + " intact";
  if (check.missing != 0) counts += ", " + std::to_string(check.missing) + " missing";
  if (check.damaged != 0) counts += ", " + std::to_string(check.damaged) + " damaged";
  if (check.inUse != 0) counts += ", " + std::to_string(check.inUse) + " in use";
  std::printf("%s: %s\n", name.c_str(), counts.c_str());
  if (!check.beyond.empty())
    std::printf("%s: not part of the series, which has %s\n", nameSpan(check.beyond).c_str(),
                plural(survey.count, "segment", "segments").c_str());
  if (const SegmentFinding* s = survey.firstInUse())
    std::printf("%s is in use by another program or job; check again when it is done\n",
                fileNameOf(s->path).c_str());
}

// What the recorded checksum said, where no recovery files were used.
void reportChecksum(const SeriesCheck& check) {
  switch (check.checksum) {
    // The recorded checksum reads the first quarter of every 10,000,000
    // bytes only: it is no proof of the rest, and says so.
    case ChecksumReading::kGood:
      std::fputs(inLocaleCharset("checksum: OK \xE2\x80\x94 it reads only part of the bytes; a "
                                 "series split with its index is checked byte by byte\n")
                     .c_str(),
                 stdout);
      break;
    case ChecksumReading::kBad: std::printf("checksum: MISMATCH, the data is damaged\n"); break;
    case ChecksumReading::kUnread:
      std::printf("checksum: not checked, a segment cannot be read (%s)\n",
                  check.readFailure.toString().c_str());
      break;
    case ChecksumReading::kNotChecked:
      std::printf("checksum: not checked, segments are missing or damaged\n");
      break;
    case ChecksumReading::kScrambled:
      std::printf("checksum: not checked, the series is scrambled\n");
      break;
    case ChecksumReading::kNotRecorded: std::printf("checksum: none recorded\n"); break;
  }
}

// What became of the recovery files beside the series.
void reportRecoveryFiles(const SeriesSurvey& survey, const SeriesCheck& check) {
  const recovery::RepairReport& repair = check.repair;
  switch (survey.setUse) {
    case SetUse::kNone: std::printf("recovery files: none\n"); break;
    case SetUse::kUnusable:
      std::printf("recovery files: not usable (%s)\n", survey.setNote.c_str());
      break;
    case SetUse::kAmbiguous:
    case SetUse::kNotThisSeries:
    case SetUse::kUnconfirmed:
      std::printf("recovery files: not used: %s\n", survey.setNote.c_str());
      break;
    case SetUse::kUsed: {
      // The index alone: the MD5 of every segment, nothing to mend with.
      if (survey.set.recovery.empty() && check.verdict != CheckVerdict::kInUse) {
        std::string names;
        for (const std::string& path : survey.set.paths)
          names += (names.empty() ? "" : ", ") + fileNameOf(path);
        if (check.verdict == CheckVerdict::kWhole)
          std::printf("index: %s, every byte checked, nothing to mend\n", names.c_str());
        else if (repair.problem.empty())
          std::printf("index: %s, no recovery files: recovery files could mend it; none are "
                      "here\n",
                      names.c_str());
        else
          std::printf("index: %s: %s\n", names.c_str(), repair.problem.c_str());
        break;
      }
      const std::string files = plural(survey.set.paths.size(), "file", "files");
      if (check.verdict == CheckVerdict::kInUse)
        std::printf("recovery files: %s, not checked while a segment is in use\n", files.c_str());
      else if (check.verdict == CheckVerdict::kWhole)
        std::printf("recovery files: %s, every byte checked, nothing to mend\n", files.c_str());
      else if (check.verdict == CheckVerdict::kMendable)
        std::printf("recovery files: %s, they can mend it (%s lost, as many to mend them); "
                    "trep join mends it as it rebuilds\n",
                    files.c_str(), plural(repair.slicesNeeded, "slice", "slices").c_str());
      else
        std::printf("recovery files: %s, not enough to mend it (%u slices lost, %u to mend "
                    "them)%s%s\n",
                    files.c_str(), repair.slicesNeeded, repair.slicesAvailable,
                    repair.problem.empty() ? "" : ": ", repair.problem.c_str());
      break;
    }
  }
}

// The last line: the verdict.
void reportVerdict(const SeriesCheck& check) {
  switch (check.verdict) {
    case CheckVerdict::kWhole: std::printf("whole\n"); break;
    case CheckVerdict::kNoDamageSeen:
      std::printf(check.checksum == ChecksumReading::kGood
                      ? "no damage found (the checksum reads part of the bytes)\n"
                      : "no damage found (nothing recorded to check the bytes by)\n");
      break;
    case CheckVerdict::kMendable: std::printf("damaged, can be mended\n"); break;
    case CheckVerdict::kNotMendable: std::printf("damaged, cannot be mended\n"); break;
    case CheckVerdict::kInUse: std::printf("in use, not checked\n"); break;
    case CheckVerdict::kUnreadable: std::printf("cannot be read, not checked\n"); break;
  }
}

// The report of a check, on standard output.
void reportCheck(const Run& r, const SeriesSurvey& survey, const SeriesCheck& check) {
  reportSegments(r, survey, check);
  if (survey.setUse != SetUse::kUsed && check.verdict != CheckVerdict::kInUse)
    reportChecksum(check);
  reportRecoveryFiles(survey, check);
  reportVerdict(check);
  std::fflush(stdout);
}

}  // namespace

int checkCommand(Run& r) {
  JobSettings& job = r.app.job;
  r.analyse(r.c.input);
  if (!job.sourceValid || job.isSplit) {
    if (const std::string why = r.whyNotTaken(true); !why.empty())
      std::fprintf(stderr, "trep: %s\n", why.c_str());
    return kExitUsage;
  }
  // The series as the join reads it: the one survey both go by.
  const SeriesSurvey survey = surveySeries(*r.platform, job);
  const SeriesCheck check = runCheck(r, survey);
  if (check.stopped) return kExitAborted;
  if (!r.c.quiet) reportCheck(r, survey, check);
  return exitCodeOf(check.verdict);
}

}  // namespace trep
