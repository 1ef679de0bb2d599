// One subcommand run: its terminal, platform, answers and job record, and
// the job run on a worker thread while this thread shows its progress.
#ifndef TREP_APP_UNIX_RUN_H_
#define TREP_APP_UNIX_RUN_H_

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "app/unix/subcommand.h"
#include "app/unix/terminal.h"
#include "engine/engine.h"
#include "engine/work_buffer.h"
#include "planning/controls.h"
#include "planning/source_analysis.h"
#include "platform/posix/interrupts.h"
#include "platform/posix/text_answerer.h"

namespace trep {

// What a job without notices (quiet) has to say at its end: why recovery
// files were not used, what they rebuilt, why the series cannot be
// rebuilt. On stderr, one line each; nothing when the notices said it.
void tellQuietNotes(const JobSettings& job, int code);

// A job's exit code as the process ends with it: an abort because a
// segment is held by another job is kExitInUse.
int exitCodeFor(int code, const Status& lastFailure);

// Everything one subcommand run holds.
struct Run {
  const Subcommand& c;
  Terminal terminal;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<TextAnswerer> text;
  std::unique_ptr<SubcommandAnswerer> answerer;
  App app;
  std::vector<std::string> refusals;  // why the analysis refused the source, held unsaid
  bool analysisSpoke = false;         // the analysis said or asked something itself

  explicit Run(const Subcommand& command) : c(command), terminal(terminalFor(command)) {
    // A reader that went away (a closed pipe) makes writes fail; it never
    // ends the program unannounced.
    signal(SIGPIPE, SIG_IGN);
    interrupts::watch();
    platform = makeSystemPlatform();
    text = std::make_unique<TextAnswerer>(STDIN_FILENO, TerminalLine::forStderr());
    text->setInterruptFd(interrupts::wakeFd());
    answerer = std::make_unique<SubcommandAnswerer>(*text, TerminalLine::forStderr(),
                                                    terminal.interactive, c.force);
    platform->setNoticeAnswerer(answerer.get());
    // The subcommands read no settings file: the same line does the same
    // thing everywhere. Segments with headers, always with the checksum.
    app.options = PersistedSettings();
    app.options.useCrc = 1;
    app.job.quiet = terminal.interactive ? 0 : 1;
  }

  // Source analysis of `path` with no window; the output folder is set after.
  void analyse(const std::string& path, SourceRole role = SourceRole::kByName) {
    JobSettings& job = app.job;
    job.sourceValid = 0;
    job.sourcePath = path;
    job.outputFolder = ".";
    NoControls none;
    PlanningContext p{job, app.options, *platform, none, app.sizes};
    refusals.clear();
    answerer->holdRefusals(&refusals);
    answerer->spokeSince();
    analyseSource(p, role);
    answerer->holdRefusals(nullptr);
    analysisSpoke = answerer->spokeSince();
    job.outputFolder = c.output.empty() || c.output == "-" ? "." : c.output;
  }

  // Why the analysis did not take the input (a segment for join and
  // check), in one line without "trep: "; empty when a question of the
  // analysis (a series without a header, refused) has said it already.
  std::string whyNotTaken(bool segment) const;
  std::string whyNotTakenWords(bool segment) const;

  // Makes the output folder (-o) where it is missing, with every folder
  // above it, as the help promises: kExitFinished, or kExitDirectoryError
  // after saying which folder could not be made and why.
  int makeOutputFolder() const;

  // The job, on a worker thread; this thread shows its progress a few
  // times a second. A notice the job raises meanwhile ends the line first,
  // and the line is not drawn again until it is answered (TerminalLine).
  JobOutcome runWatched(JobContext& ctx, uint64_t total) {
    JobSettings& job = app.job;
    ProgressLine line(terminal.progress);
    // What is done of how much in `phase`; `atStart` as it begins.
    const auto show = [&job, &line, total](const PhaseEvent& phase, const uint64_t* atStart) {
      if (isCopyPhase(phase.phase)) {
        const uint64_t upTo = phase.phase == JobPhase::kChecksum ? phase.bytes : total;
        line.show(phaseText(phase, job), atStart ? *atStart : job.bytesMoved.load(), upTo);
      } else {
        line.show(phaseText(phase, job), atStart ? *atStart : job.phaseBytesDone.load(),
                  job.phaseBytesTotal.load());
      }
    };
    PhaseKeeper phases(job, [&line, &show](const PhaseKeeper::Seen& seen, bool changed) {
      if (changed) line.restartClock(seen.doneAtStart, seen.began);
      // As lines, every phase has one as it begins, however short it is.
      if (line.shown() == ProgressShown::kAsLines)
        show(seen.event, changed ? &seen.doneAtStart : nullptr);
    });
    ctx.events = &phases;
    interrupts::duringJob([&job] { job.stopRequested = 1; });
    std::atomic<bool> done{false};
    JobOutcome outcome;
    std::thread worker([&] {
      outcome = runJob(ctx);
      done = true;
    });
    for (uint32_t ticks = 1; !done; ++ticks) {
      platform->sleepMs(50);
      if (ticks % 5 != 0 || done) continue;  // every 250 ms
      show(phases.seen().event, nullptr);
    }
    worker.join();
    line.clear();
    releaseWorkBuffer(ctx);
    ctx.events = nullptr;
    interrupts::jobOver();  // ends here, by the signal, when one stopped the job
    return outcome;
  }

  // The last words of a job that did not finish.
  static int ended(const JobContext& ctx, const JobOutcome& outcome) {
    if (!ctx.lastFailure.ok() && (!ctx.lastFailureShown || ctx.gaveUp))
      TerminalLine::forStderr().say("trep: " + ctx.lastFailure.toString() + "\n");
    const int code = outcome.endProcess ? outcome.exitCode
                                        : static_cast<int>(ctx.job.jobResult.load());
    tellQuietNotes(ctx.job, code);
    return exitCodeFor(code, ctx.lastFailure);
  }
};

// Files of `paths` already there: with no terminal to ask and no --force,
// the run is refused naming the first, before anything is made.
bool refuseFilesInTheWay(Run& r, const std::vector<std::string>& paths);


// The three subcommands, each on a Run made for it; the exit code.
int splitCommand(Run& r);
int joinCommand(Run& r);
int checkCommand(Run& r);

}  // namespace trep

#endif  // TREP_APP_UNIX_RUN_H_
