/*
 * Start-up steps that all work on one App record: findFolders picks the user-data folder,
 * prepareStart loads the settings from it and sets the defaults, readSwitches applies the command
 * line on top of those, and runBatch runs the job the switches prepared. The order matters:
 * loadSettings reads from the folder findFolders chose, and prepareStart's desktop folder and
 * default segment size would overwrite anything readSwitches set before it. whyNotTaken reads only
 * what source analysis left in the job and in lastInput.
 */
#include "app/startup.h"

#include <atomic>
#include <thread>

#include "app/settings_file.h"
#include "engine/work_buffer.h"
#include "planning/controls.h"
#include "planning/size_arithmetic.h"
#include "planning/source_analysis.h"

namespace trep {

void findFolders(App& app, Platform& platform) {
  app.programFolder = platform.programFolder();
  app.userDataFolder = app.programFolder;
  // The user-data folder stays the program folder unless both tests pass; a removable drive is
  // never probed for the marker.
  if (platform.isRemovableDrive(app.programFolder)) return;
  // Only whether the open succeeds is used; the contents of the marker are never read.
  bool marker = platform.openFile(app.programFolder + "DefSet.txt", FileAccess::kRead,
                                  FileShare::kRead, FileCreate::kOpenExisting) != nullptr;
  if (!marker) return;
  // Each level is created on its own, the parent before the child.
  std::string folder = platform.appDataFolder() + kPathSeparator + "Quorin";
  platform.createFolder(folder);  // failures are ignored: the file is then not found
  folder += kPathSeparator;
  folder += "Trep";
  platform.createFolder(folder);
  app.userDataFolder = folder + kPathSeparator;
}

bool takeInstanceLock(Platform& platform) {
  if (platform.tryInstanceLock(kProgramFile)) return true;
  // Covers the program restarting itself with administrator rights.
  platform.sleepMs(kInstanceWaitMs);
  return platform.tryInstanceLock(kProgramFile);
}

void prepareStart(App& app, Platform& platform) {
  // The status is kept so that a settings file that could not be read can be reported later; the
  // defaults stay in force.
  app.settingsStatus = loadSettings(platform, app.userDataFolder, &app.options);
  app.adminRights = platform.enablePrivilege("SeSystemtimePrivilege", true);
  app.job.outputFolder = platform.desktopFolder();
  app.batchSegmentKBytes = kDefaultSegmentKBytes;
}

void readSwitches(App& app, Platform& platform, const CommandLine& line) {
  JobSettings& job = app.job;
  for (const Switch& s : line.switches) {
    switch (s.kind) {
      case Switch::Kind::kInput: {
        app.sawInputSwitch = true;
        app.lastInput = s.value;
        // Cleared first so that only this analysis can mark the source valid.
        job.sourceValid = 0;
        job.sourcePath = s.value;  // fits: the reader refuses longer paths
        NoControls none;
        // A new context for each "/i="; NoControls gives the analysis no window to update, and it
        // sees the output folder as set so far.
        PlanningContext p{job, app.options, platform, none, app.sizes};
        analyseSource(p);
        break;
      }
      case Switch::Kind::kOutput:
        job.outputFolder = withNativeSeparators(s.value);
        break;
      case Switch::Kind::kQuiet:
        job.quiet = 1;
        break;
      case Switch::Kind::kSegmentSize:
        // Only stored here; runBatch turns it into bytes, and only for a split.
        app.batchSegmentKBytes = s.kbytes;
        break;
      case Switch::Kind::kRecovery:
        app.batchRecovery = true;
        // Stored as given; runBatch checks it against the segment count once the size is known.
        app.batchRecoveryCount = s.count;
        break;
    }
  }
}

std::string whyNotTaken(const App& app, bool* toldAlready) {
  const std::string& path = app.lastInput;
  const JobSettings& job = app.job;
  // Starts true, so the series case and the final catch-all both report that the analysis already
  // raised its own notice.
  bool told = true;
  std::string why;
  // A segment name is tested first, whatever the open status says.
  if (isSegmentName(path)) {
    why = "its series was not taken";
  } else if (!job.sourceStatus) {
    why = "it cannot be opened (" + job.sourceStatus.reason() + ")";
    told = false;
  } else if (job.sourceBytes == 0) {
    why = "it is empty";
    told = false;
  } else {
    why = "it cannot be used";
  }
  if (toldAlready != nullptr) *toldAlready = told;
  return why;
}

namespace {

void reportFailure(const JobContext& ctx, BatchFailure* failure) {
  // A null pointer means the caller does not want the failure.
  if (failure == nullptr) return;
  failure->failure = ctx.lastFailure;
  failure->shown = ctx.lastFailureShown;
  failure->gaveUp = ctx.gaveUp;
}

void refuseRecoveryCount(Platform& platform, const std::string& why) {
  // kLowerButton is the second button, "Open ReadMe".
  if (raiseNotice(platform,
                  "The number of recovery files must be at most the number of segments: " +
                      why + ".",
                  kOk, kOpenReadMe) == kLowerButton)
    platform.openReadMe();
}

}  // namespace

int runBatch(App& app, Platform& platform, const std::function<void(uint32_t)>& progress,
             BatchFailure* failure) {
  JobSettings& job = app.job;
  if (job.isSplit) {
    // For example "/s=100" gives 102400 bytes, and a 300000-byte source then counts 3 segments.
    job.segmentSize = app.batchSegmentKBytes * 1024;  // fits: "/s=" is checked
    countFromSize(job);
    if (app.batchRecovery) {
      adjustCountAtSplitStart(job);  // the count the split will write, as runJob makes it
      // For example the default 512 KiB on a 300000-byte file gives 1 segment, so "/r=2" is
      // refused here.
      if (app.batchRecoveryCount > job.segmentCount) {
        refuseRecoveryCount(platform, std::to_string(app.batchRecoveryCount) + " asked for, " +
                                          std::to_string(job.segmentCount) +
                                          (job.segmentCount == 1 ? " segment" : " segments"));
        // Returns before jobState is set to prepared and before runJob, so no file has been
        // written.
        return kExitUsage;
      }
      job.recoveryCount = app.batchRecoveryCount;
      // Set whenever "/r=" was given, even with a count of 0.
      job.recoveryIndex = true;
    }
  }
  job.jobState = kJobPrepared;

  BatchPlanning planning;
  JobContext ctx{job, app.options, platform, planning, nullptr};
  // A quiet job runs on the calling thread, with no progress calls and no final notice.
  if (job.quiet) {
    JobOutcome outcome = runJob(ctx);
    releaseWorkBuffer(ctx);  // kept after an early return; no later job will take it
    if (outcome.endProcess || job.jobResult == kResultAborted) reportFailure(ctx, failure);
    if (outcome.endProcess) return outcome.exitCode;
    // Ended by a segment another job holds: not an abort of the user's.
    if (job.jobResult == kResultAborted && ctx.lastFailure.inUse()) return kExitInUse;
    // The job's result is the exit code; a job the user aborted ends with 99.
    return static_cast<int>(job.jobResult.load());
  }

  std::atomic<bool> done{false};
  JobOutcome outcome;
  // The lambda captures by reference; outcome is written before done, and join below makes both
  // visible here.
  std::thread worker([&] {
    outcome = runJob(ctx);
    done = true;
  });
  // Polled once a second; the end is noticed within 50 ms. The worker is
  // waited for, so the process never ends while it still writes.
  uint32_t waited = 0;
  while (!done) {
    platform.sleepMs(50);
    waited += 50;
    if (waited >= 1000) {
      waited = 0;
      // Called every 20 sleeps of 50 ms, and skipped when the job ended during the last sleep.
      if (progress && !done) progress(job.jobState);
    }
  }
  worker.join();
  releaseWorkBuffer(ctx);
  if (outcome.endProcess || job.jobResult == kResultAborted) reportFailure(ctx, failure);
  if (outcome.endProcess) return outcome.exitCode;

  uint32_t result = job.jobResult;
  if (result == kResultAborted && ctx.lastFailure.inUse()) return kExitInUse;
  // The final notice closes by itself after 10 seconds.
  if (endsWithNotice(result)) {
    if (raiseNotice(platform, endNoticeText(job), kOk, kOpenReadMe, 10) == kLowerButton)
      platform.openReadMe();
  }
  return static_cast<int>(result);
}

}  // namespace trep
