// trep join: a series into its file, or onto standard output.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/unix/run.h"
#include "app/unix/standard_streams.h"
#include "engine/exit_codes.h"
#include "engine/naming.h"
#include "planning/size_arithmetic.h"

namespace trep {

int joinCommand(Run& r) {
  const Subcommand& c = r.c;
  JobSettings& job = r.app.job;
  r.analyse(c.input);
  if (!job.sourceValid || job.isSplit) {
    if (const std::string why = r.whyNotTaken(true); !why.empty())
      std::fprintf(stderr, "trep: %s\n", why.c_str());
    return kExitUsage;
  }
  const bool toStdout = c.output == "-";
  if (toStdout && isatty(STDOUT_FILENO) == 1) {
    std::fprintf(stderr, "trep: the rebuilt bytes would go to the terminal; send them to a "
                         "file or a pipe (trep join %s -o - > FILE).\n", c.input.c_str());
    return kExitUsage;
  }
  if (!toStdout &&
      refuseFilesInTheWay(r, {job.outputFolder.str() + kPathSeparator + job.originalName.str()}))
    return kExitUsage;

  if (const int made = r.makeOutputFolder(); made != kExitFinished) return made;
  job.jobState = kJobPrepared;
  BatchPlanning planning;
  JobContext ctx{job, r.app.options, *r.platform, planning, nullptr};
  std::unique_ptr<StandardOutput> out;
  if (toStdout) {
    // Without a header yet (0001 lost), the join reads it from the 0001
    // it rebuilds: the size is known only then.
    out = std::make_unique<StandardOutput>(job.rawSeries || job.headerLost
                                               ? CrcStream::kUnknownTotal
                                               : job.fileSize);
    ctx.streamOutput = out.get();
    r.answerer->setReaderGone([&out] { return out->readerGone(); });
  }
  JobOutcome outcome = r.runWatched(ctx, job.fileSize);
  if (out && out->readerGone()) {
    // The reader took what it wanted and closed the pipe (head -c 100): the
    // end cat comes to there, by the signal, without a word. The job has
    // ended and cleaned up; nothing of it is left to say.
    r.answerer->setReaderGone(nullptr);
    std::fflush(stderr);
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
    return 128 + SIGPIPE;
  }
  int code = Run::ended(ctx, outcome);
  // The header the join went by, which it may have read from a rebuilt 0001.
  const uint64_t expected = job.fileSize;
  const uint32_t expectedCrc = job.fileCrc;
  if (code != kExitFinished && code != kExitCrcFailed) return code;

  std::string checked = "checksum OK";
  if (code == kExitCrcFailed && !job.damageNote.empty()) {
    // Segments of the wrong sizes: said (quiet, by the notes), nothing more.
    if (!job.quiet) std::fprintf(stderr, "trep: %s.\n", job.damageNote.c_str());
    return code;
  }
  if (toStdout && !job.rawSeries) {
    // What went out is judged as gzip -d judges it: at the end, on stderr.
    const uint64_t written = out->crc().bytes();
    uint32_t crc = 0;
    if (written != expected) {
      std::fprintf(stderr, "trep: %s: the rebuilt data has %llu bytes, the series recorded "
                           "%llu: it is damaged.\n",
                   c.input.c_str(), static_cast<unsigned long long>(written),
                   static_cast<unsigned long long>(expected));
      return kExitCrcFailed;
    }
    if (expectedCrc != 0 && out->crc().value(&crc) && crc != expectedCrc) {
      std::fprintf(stderr, "trep: %s: checksum mismatch: the rebuilt data is damaged.\n",
                   c.input.c_str());
      return kExitCrcFailed;
    }
  } else if (code == kExitCrcFailed) {
    std::fprintf(stderr, "trep: \"%s\": checksum mismatch: the rebuilt file is damaged.\n",
                 job.sourcePath.c_str());
    return code;
  }
  if (job.rawSeries || expectedCrc == 0) checked = "no checksum recorded";
  if (r.terminal.summary) {
    std::string mended = job.segmentsRebuilt == 0
                             ? ""
                             : ", " + plural(job.segmentsRebuilt, "segment", "segments") +
                                   " rebuilt from recovery files";
    const uint64_t size = toStdout ? out->crc().bytes() : expected;
    std::fprintf(stderr, "trep: %s %s %s (%s) %s, %s%s\n", c.input.c_str(), arrow(),
                 job.originalName.c_str(), humanSize(size).c_str(),
                 toStdout ? "to standard output"
                          : ("in " + folderShown(job.outputFolder.str())).c_str(),
                 checked.c_str(), mended.c_str());
  }
  return code;
}

}  // namespace trep
