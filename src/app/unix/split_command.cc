// trep split: a file, or standard input, into a series.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/unix/run.h"
#include "app/unix/split_sizes.h"
#include "app/unix/standard_streams.h"
#include "engine/exit_codes.h"
#include "engine/naming.h"
#include "engine/recovery/recovery_set.h"
#include "engine/segment_format.h"
#include "engine/series_survey.h"
#include "planning/size_arithmetic.h"
#include "platform/folder_listing.h"

namespace trep {
namespace {
// Now as a Windows file-time value (100 ns since 1601), for a header whose
// source has no times of its own (standard input).
uint64_t nowAsFileTime() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
         static_cast<uint64_t>(t.tv_nsec) / 100;
}

// True when both paths name one file that exists (by device and inode, so
// links and other spellings of a path count).
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The most bytes a segment file may take, header included: -s as bytes or a
// medium, or the default.
uint64_t fileLimitOf(const Subcommand& c) {
  return c.presetIndex != 0 ? uint64_t{kPresetKBytes[c.presetIndex]} * 1024
         : c.segmentBytes != 0 ? c.segmentBytes
                               : uint64_t{kDefaultSegmentKBytes} * 1024;
}

std::string sizeTextOf(const Subcommand& c) {
  return c.sizeText.empty() ? std::to_string(kDefaultSegmentKBytes) + "K" : c.sizeText;
}

// The last line of a split that finished.
void sayWhatWasMade(const JobSettings& job) {
  // The files as they take room, headers included: the first is the largest.
  const auto onDisk = [&job](uint32_t n) {
    return segmentHeaderBytes(n) + segmentPayloadBytes(n, job.segmentSize, job.fileSize);
  };
  const std::string first = humanSize(onDisk(1));
  const std::string last = humanSize(onDisk(job.segmentCount));
  std::string sizes =
      last == first ? " of " + first : " of " + first + " (the last " + last + ")";
  const std::string index = recoveryStem(job.baseName.str()) + ".par2";
  std::string extra =
      job.recoveryCount != 0
          ? " (+ the index " + index + " and " +
                plural(job.recoveryCount, "recovery file", "recovery files") + ")"
      : job.recoveryIndex ? " (+ the index " + index + ", the MD5 of every segment)"
                          : "";
  std::fprintf(stderr, "trep: %s %s %s%s in %s%s\n", job.originalName.c_str(), arrow(),
               plural(job.segmentCount, "segment", "segments").c_str(), sizes.c_str(),
               folderShown(job.outputFolder.str()).c_str(), extra.c_str());
}

// Segment files of the base numbered beyond the series just written, left
// from an earlier, longer one (a split replaces only the segments it
// writes): said on stderr in one line, unless -q, and never removed.
void sayWhatIsLeftOver(const Run& r) {
  const JobSettings& job = r.app.job;
  if (r.c.quiet) return;
  const std::string folder = job.outputFolder.str();
  std::vector<std::string> names =
      segmentFilesBeyond(folder, job.baseName.str(), job.segmentCount);
  if (names.empty()) return;
  if (folder != ".")
    for (std::string& name : names) name = folderShown(folder) + name;
  std::fprintf(stderr, "trep: %s, left from an earlier series, %s not part of this one\n",
               nameSpan(names).c_str(), names.size() == 1 ? "is" : "are");
}

// The split of standard input: the count and size are known at its end.
int splitStream(Run& r) {
  const Subcommand& c = r.c;
  JobSettings& job = r.app.job;
  if (c.segmentCount != 0) {
    std::fprintf(stderr, "trep: -n needs the input's size, which a stream tells only at its "
                         "end: give the segments' size with -s.\n");
    return kExitUsage;
  }
  job.isSplit = 1;
  job.sourceValid = 1;
  job.sourcePath = "-";
  job.originalName = c.name;
  job.outputFolder = c.output.empty() ? "." : c.output;
  // The stream's size is known only at its end: the payload every file of
  // at most the limit holds.
  const std::string refusal = limitRefusal(fileLimitOf(c), sizeTextOf(c));
  if (!refusal.empty()) {
    std::fprintf(stderr, "trep: %s.\n", refusal.c_str());
    return kExitUsage;
  }
  job.segmentSize = payloadWithin(fileLimitOf(c));
  // One segment's worth until the stream ends: the planning the split runs
  // at its start then keeps the size asked for (the stream split sets the
  // real count and length at the end).
  job.segmentCount = 1;
  job.fileSize = job.segmentSize;
  job.recoveryCount = c.recoveryCount;
  job.recoveryIndex = !c.noIndex;
  job.creationTime = job.lastAccessTime = job.lastWriteTime = nowAsFileTime();

  // Any segment or recovery file of this base name is in the way: how many
  // segments the stream makes is not known yet.
  const std::string base = splitBaseName(job.originalName.view());
  std::vector<std::string> inTheWay;
  for (const std::string& name : listFolder(job.outputFolder.str()))
    if (recovery::segmentNumberOf(name, base) != 0 || recovery::isRecoveryFileName(name, base))
      inTheWay.push_back(job.outputFolder.str() + kPathSeparator + name);
  std::sort(inTheWay.begin(), inTheWay.end());
  if (refuseFilesInTheWay(r, inTheWay)) return kExitUsage;

  if (const int made = r.makeOutputFolder(); made != kExitFinished) return made;
  job.jobState = kJobPrepared;
  BatchPlanning planning;
  JobContext ctx{job, r.app.options, *r.platform, planning, nullptr};
  StandardInput input;
  ctx.streamInput = &input;
  JobOutcome outcome = r.runWatched(ctx, 0);
  int code = Run::ended(ctx, outcome);
  if (code == kExitFinished && job.segmentCount == 0) {
    std::fprintf(stderr, "trep: standard input was empty: no segment was written.\n");
    return kExitUsage;
  }
  if (code == kExitFinished) sayWhatIsLeftOver(r);
  if (code == kExitFinished && r.terminal.summary) sayWhatWasMade(job);
  return code;
}

}  // namespace

int splitCommand(Run& r) {
  const Subcommand& c = r.c;
  JobSettings& job = r.app.job;
  if (c.input == "-") return splitStream(r);
  // The file is split whatever its name: a ".trp" file too.
  r.analyse(c.input, SourceRole::kSplit);
  if (!job.sourceValid) {
    if (const std::string why = r.whyNotTaken(false); !why.empty())
      std::fprintf(stderr, "trep: %s\n", why.c_str());
    return kExitUsage;
  }
  const SplitSizes sizes = c.segmentCount != 0
                               ? sizesForCount(job.fileSize, c.segmentCount)
                               : sizesForFileLimit(job.fileSize, fileLimitOf(c), sizeTextOf(c));
  if (!sizes.refusal.empty()) {
    std::fprintf(stderr, "trep: %s.\n", sizes.refusal.c_str());
    return kExitUsage;
  }
  job.segmentSize = sizes.payload;
  job.segmentCount = sizes.count;
  if (c.recoveryCount > job.segmentCount) {
    std::fprintf(stderr,
                 "trep: %u recovery files asked for, but the split makes %s; at most one "
                 "recovery file per segment.\n",
                 c.recoveryCount, plural(job.segmentCount, "segment", "segments").c_str());
    return kExitUsage;
  }
  // Said also without a terminal: the series is not quite what was asked.
  if (!sizes.note.empty() && !c.quiet) std::fprintf(stderr, "trep: %s.\n", sizes.note.c_str());
  job.recoveryCount = c.recoveryCount;
  job.recoveryIndex = !c.noIndex;

  const std::string base = splitBaseName(originalNameOf(job.sourcePath.view()));
  const std::string prefix = job.outputFolder.str() + kPathSeparator + base;
  std::vector<std::string> inTheWay;
  for (uint32_t n = 1; n <= job.segmentCount; ++n) inTheWay.push_back(segmentPath(prefix, n));
  for (const std::string& name : listFolder(job.outputFolder.str()))
    if (recovery::isRecoveryFileName(name, base))
      inTheWay.push_back(job.outputFolder.str() + kPathSeparator + name);
  for (const std::string& path : inTheWay)
    if (sameFile(path, c.input)) {
      std::fprintf(stderr,
                   "trep: the series of \"%s\" would write over it (%s is one of its "
                   "segments): give another folder with -o.\n",
                   c.input.c_str(), path.c_str());
      return kExitUsage;
    }
  if (refuseFilesInTheWay(r, inTheWay)) return kExitUsage;

  if (const int made = r.makeOutputFolder(); made != kExitFinished) return made;
  job.jobState = kJobPrepared;
  BatchPlanning planning;
  JobContext ctx{job, r.app.options, *r.platform, planning, nullptr};
  JobOutcome outcome = r.runWatched(ctx, job.fileSize);
  int code = Run::ended(ctx, outcome);
  if (code == kExitFinished) sayWhatIsLeftOver(r);
  if (code == kExitFinished && r.terminal.summary) sayWhatWasMade(job);
  return code;
}

}  // namespace trep
