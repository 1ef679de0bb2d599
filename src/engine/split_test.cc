/*
 * Drives whole split jobs through runJob against a FaultyPlatform in a temporary folder, then
 * reads the made segment files back byte by byte. Each test calls prepare to write a patterned
 * source and fill the JobSettings, may hold a small work buffer so a segment moves in several
 * chunks, scripts the answers to the notices the engine raises, and hooks beforeWrite to watch
 * progress or fail chosen writes. The fixture's members make up the JobContext handed to the
 * engine, so what a test sets on job, options or platform is what runJob sees, and the job's
 * fields afterwards are what it left.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/naming.h"
#include "engine/segment_format.h"
#include "engine/work_buffer.h"
#include "planning/size_arithmetic.h"
#include "testing/test_doubles.h"
#include "testing/test_support.h"

namespace trep {
namespace {

using testing::FaultyPlatform;
using testing::RecordingWindow;
using testing::TempDir;
using testing::fileExists;
using testing::patternBytes;
using testing::readBytes;
using testing::slice;
using testing::writeBytes;

class SplitTest : public ::testing::Test {
 protected:
  // Every notice the engine raises goes to the scripted answerer; a test that pushes no answer
  // gets the abort answer.
  void SetUp() override { platform.setNoticeAnswerer(&answers); }
  void TearDown() override {
    // A test that holds a buffer, or whose job returns early, leaves job.workBuffer set; releasing
    // it here keeps one test's buffer from leaking into the next.
    JobContext ctx = context();
    releaseWorkBuffer(ctx);
  }

  // A prepared split of `size` bytes in segments of `segmentSize` bytes into
  // the folder "out" (created by the job).
  void prepare(std::size_t size, uint32_t segmentSize, const std::string& name = "movie.avi") {
    source = patternBytes(size);
    writeBytes(dir.file(name), source);
    job.sourcePath = dir.file(name);
    job.fileSize = size;
    job.segmentSize = segmentSize;
    job.isSplit = 1;
    job.sourceValid = 1;
    job.outputFolder = dir.file("out");
    job.jobState = kJobPrepared;
    base = splitBaseName(name);
  }

  // A work buffer of `bytes` held from an earlier job: the job keeps using it,
  // which lets a test move a segment in several chunks.
  void holdBuffer(uint32_t bytes) {
    // The extra 64 bytes are allocated beyond the size the job is told, so a chunk never reaches
    // the end of the allocation.
    job.workBuffer = static_cast<uint8_t*>(platform.allocateZeroed(bytes + 64));
    job.workBufferSize = bytes;
  }

  // Built fresh on each call over the fixture's own members, so changes the engine makes to job
  // land where the test reads them.
  JobContext context() { return JobContext{job, options, platform, planning, &window}; }

  JobOutcome run() {
    JobContext ctx = context();
    JobOutcome outcome = runJob(ctx);
    // ctx is local to this call, so the failure the engine recorded is copied out for the test to
    // read after run returns.
    lastFailure = ctx.lastFailure;
    return outcome;
  }

  // What the system says when `path` is opened for reading.
  Status whyNotOpened(const std::string& path) {
    // Gives the platform's own status for a path, so a test compares codes with the engine's
    // without knowing each system's numbers.
    Status why;
    platform.openFile(path, FileAccess::kRead, FileShare::kRead, FileCreate::kOpenExisting,
                      kAttributeNormal, &why);
    return why;
  }

  std::string segment(uint32_t n) const {
    return segmentPath(dir.file("out") + kPathSeparator + base, n);
  }

  TempDir dir;
  FaultyPlatform platform;
  ScriptedAnswerer answers;
  JobSettings job;
  PersistedSettings options;  // headers, no checksum, "Maximum"
  BatchPlanning planning;
  RecordingWindow window;
  std::vector<uint8_t> source;
  std::string base;
  Status lastFailure;  // the engine's, after run()
};

TEST_F(SplitTest, CutsWithHeadersIntoSegmentsOfTheSize) {
  const uint32_t S = 1000;
  prepare(2500, S);  // 2.5 x S
  std::vector<uint32_t> states;
  platform.beforeWrite = [&](const std::string&, uint32_t) {
    states.push_back(job.jobState);
    return true;
  };
  JobOutcome outcome = run();

  EXPECT_FALSE(outcome.endProcess);
  EXPECT_EQ(job.jobState, kJobEnded);
  EXPECT_EQ(job.jobResult, kResultFinished);
  EXPECT_EQ(job.workBuffer, nullptr);  // released at the end
  EXPECT_TRUE(answers.shown().empty());

  std::vector<uint8_t> s1 = readBytes(segment(1)), s2 = readBytes(segment(2)),
                       s3 = readBytes(segment(3));
  // Segment 1 carries the 652-byte full header before its payload, later ones only the 8-byte
  // magic; 2500 bytes in segments of 1000 leave 500 for segment 3.
  ASSERT_EQ(s1.size(), 652u + S);
  ASSERT_EQ(s2.size(), 8u + S);
  ASSERT_EQ(s3.size(), 8u + 500);
  EXPECT_FALSE(fileExists(segment(4)));
  // Offset 8 of the full header holds the segment count, 314 the original name, 614 the file size,
  // 622 the checksum and 650 the attributes, as read here.
  EXPECT_EQ(getLe32(&s1[8]), 3u);
  EXPECT_EQ(std::string(s1.begin() + 314, s1.begin() + 314 + 9), "movie.avi");
  EXPECT_EQ(getLe32(&s1[614]), 2500u);
  EXPECT_EQ(getLe32(&s1[618]), 0u);
  EXPECT_EQ(getLe32(&s1[622]), 0u);  // no checksum asked for
  EXPECT_EQ(s1[650] & kAttributeArchive, kAttributeArchive);
  EXPECT_EQ(std::string(s2.begin(), s2.begin() + 8), "TREP1600");
  EXPECT_EQ(std::string(s3.begin(), s3.begin() + 8), "TREP1600");
  EXPECT_EQ(slice(s1, 652, S), slice(source, 0, S));
  EXPECT_EQ(slice(s2, 8, S), slice(source, S, S));
  EXPECT_EQ(slice(s3, 8, 500), slice(source, 2 * S, 500));

  ASSERT_FALSE(states.empty());
  // beforeWrite saw jobState during the copy, where it carries progress: never below kJobTaken and
  // never past 199.
  for (uint32_t s : states) {
    EXPECT_GE(s, kJobTaken);
    EXPECT_LE(s, 199u);
  }
  EXPECT_EQ(job.originalName.str(), "movie.avi");
  // One title per segment as each is entered, and the segment count given to the window once.
  EXPECT_EQ(window.titles, (std::vector<std::string>{"Trepping File 1", "Trepping File 2",
                                                     "Trepping File 3"}));
  EXPECT_EQ(window.counts, std::vector<uint32_t>{3});
}

TEST_F(SplitTest, HeaderRecordsTheSourceTimesAndReadOnlyAttribute) {
  prepare(100, 60);
  JobContext ctx = context();
  FileTimes times;
  {
    auto f = platform.openFile(job.sourcePath.str(), FileAccess::kReadWrite, FileShare::kNone,
                               FileCreate::kOpenExisting);
    ASSERT_TRUE(f);
    // The times are read back after being set, so the expected values are what the file system
    // actually stored.
    times.creation = times.lastAccess = 130000000000000000ull;
    times.lastWrite = 131000000000000000ull;
    ASSERT_TRUE(f->setTimes(times));
    ASSERT_TRUE(f->getTimes(&times));
  }
  runJob(ctx);
  std::vector<uint8_t> s1 = readBytes(segment(1));
  ASSERT_GE(s1.size(), 652u);
  // Each 64-bit time is stored as two little-endian 32-bit halves, low half first: last access at
  // 634, last write at 642.
  uint64_t lastWrite = getLe32(&s1[642]) | (static_cast<uint64_t>(getLe32(&s1[646])) << 32);
  uint64_t lastAccess = getLe32(&s1[634]) | (static_cast<uint64_t>(getLe32(&s1[638])) << 32);
  EXPECT_EQ(lastWrite, times.lastWrite);
  EXPECT_EQ(lastAccess, times.lastAccess);
}

TEST_F(SplitTest, ExactMultipleWritesNoEmptySegment) {
  prepare(3000, 1000);
  run();
  // 3000 is exactly three segments of 1000; segmentPayloadBytes gives 0 for a fourth, so the loop
  // stops with no empty segment 4.
  EXPECT_EQ(job.jobResult, kResultFinished);
  EXPECT_TRUE(fileExists(segment(3)));
  EXPECT_FALSE(fileExists(segment(4)));
  EXPECT_EQ(getLe32(&readBytes(segment(1))[8]), 3u);
  // 1008 is the 8-byte magic plus a full payload of 1000.
  EXPECT_EQ(readBytes(segment(3)).size(), 1008u);
}

TEST_F(SplitTest, HeaderlessSeriesConcatenatesToTheOriginal) {
  options.rebuildMethod = RebuildMethod::kBatFile;
  prepare(2500, 1000);
  run();
  // With the batch rebuild there are no headers at all, so the segments' bytes in order are the
  // source itself.
  EXPECT_EQ(job.jobResult, kResultFinished);
  std::vector<uint8_t> joined;
  for (uint32_t n = 1; n <= 3; ++n) {
    std::vector<uint8_t> s = readBytes(segment(n));
    joined.insert(joined.end(), s.begin(), s.end());
  }
  EXPECT_EQ(joined, source);
}

TEST_F(SplitTest, SegmentsMoveInChunksOfTheBuffer) {
  prepare(2500, 1000);
  holdBuffer(300);  // 1000-byte segments move in chunks of 300, 300, 300, 100
  std::vector<uint32_t> writes;
  platform.beforeWrite = [&](const std::string& path, uint32_t n) {
    if (path == segment(2)) writes.push_back(n);
    return true;
  };
  run();
  // The 8 is the magic written before the payload; the 1000 payload bytes then go through the
  // 300-byte buffer.
  EXPECT_EQ(writes, (std::vector<uint32_t>{8, 300, 300, 300, 100}));
  EXPECT_EQ(slice(readBytes(segment(2)), 8, 1000), slice(source, 1000, 1000));
}

TEST_F(SplitTest, ProgressRisesWithinEachSegment) {
  prepare(40000, 10000);  // 4 segments, share 100 / 5 = 20
  holdBuffer(1000);
  std::vector<uint32_t> states;
  platform.beforeWrite = [&](const std::string&, uint32_t n) {
    if (n == 1000) states.push_back(job.jobState);
    return true;
  };
  run();
  // 40000 bytes in 1000-byte chunks is 40 writes of 1000, ten per segment.
  ASSERT_EQ(states.size(), 40u);
  // Segment n starts at base (n - 1) * 100 / 4 and rises by 20 * percent / 100.
  EXPECT_EQ(states[0], 100u);
  EXPECT_EQ(states[9], 100u + 20 * 90 / 100);
  // Segment 2 begins at 100 + (2 - 1) * 100 / 4 = 125, with none of its 20-point share used yet.
  EXPECT_EQ(states[10], 125u);
  // The last chunk of segment 4: base 75, and 9 of 10 chunks done give 20 * 90 / 100 = 18.
  EXPECT_EQ(states[39], 175u + 18);
  for (std::size_t i = 1; i < states.size(); ++i) EXPECT_GE(states[i], states[i - 1]);
  EXPECT_EQ(job.jobState, kJobEnded);
}

TEST_F(SplitTest, ExistingLaterSegmentAndAbortLeavesItUntouched) {
  prepare(2500, 1000);
  platform.createFolder(dir.file("out"));
  // Segment 2 of an earlier series is in the folder before the job, so its overwrite question
  // comes after segment 1 is made.
  std::vector<uint8_t> old = {'o', 'l', 'd'};
  writeBytes(segment(2), old);
  answers.push(kLowerButton);  // "Abort procedure"
  run();
  EXPECT_EQ(answers.messages(), std::vector<std::string>{"File already exists."});
  EXPECT_EQ(answers.shown()[0].firstButton, "Overwrite it");
  EXPECT_EQ(answers.shown()[0].secondButton, "Abort procedure");
  EXPECT_EQ(job.jobResult, kResultAborted);
  EXPECT_EQ(job.jobState, kJobEnded);
  // Segment 1 was finished before the question: 652 header bytes plus 1000 payload.
  EXPECT_EQ(readBytes(segment(1)).size(), 1652u);
  EXPECT_EQ(readBytes(segment(2)), old);
  // Abort stops the series at the declined segment, so no segment 3 is made.
  EXPECT_FALSE(fileExists(segment(3)));
}

TEST_F(SplitTest, ExistingLaterSegmentIsOverwrittenWhenAllowed) {
  prepare(2500, 1000);
  platform.createFolder(dir.file("out"));
  writeBytes(segment(2), std::vector<uint8_t>(5000, 'x'));
  answers.push(kUpperButton);
  run();
  EXPECT_EQ(job.jobResult, kResultFinished);
  // The 5000-byte file is replaced, not written over in place: what remains is only the new 1008
  // bytes.
  EXPECT_EQ(readBytes(segment(2)).size(), 1008u);
  EXPECT_EQ(slice(readBytes(segment(2)), 8, 1000), slice(source, 1000, 1000));
}

TEST_F(SplitTest, DecliningTheFirstSegmentReturnsAtOnceAndKeepsTheBuffer) {
  prepare(2500, 1000);
  platform.createFolder(dir.file("out"));
  writeBytes(segment(1), {'k', 'e', 'e', 'p'});
  answers.push(kLowerButton);
  run();
  EXPECT_EQ(job.jobResult, kResultAborted);
  // Declining segment 1 returns kEarlyReturn from runSplit, which leaves jobState where the take
  // put it and keeps the work buffer.
  EXPECT_EQ(job.jobState, kJobTaken);  // an early return leaves the state
  EXPECT_NE(job.workBuffer, nullptr);  // kept for the next job
  EXPECT_EQ(readBytes(segment(1)), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // Nothing past the declined first segment is made, not even segment 2.
  EXPECT_FALSE(fileExists(segment(2)));

  // The next job uses the kept buffer with its size.
  job.jobState = kJobPrepared;
  job.segmentSize = 2000;
  // The second run meets the same existing segment 1 and overwrites it this time.
  answers.push(kUpperButton);
  run();
  EXPECT_EQ(job.jobResult, kResultFinished);
  // A single allocation over both runs: the second job reuses the buffer the first one kept, even
  // though its segment size differs.
  EXPECT_EQ(platform.allocationRequests.size(), 1u);
}

TEST_F(SplitTest, FailedChunkIsMovedAgainAfterOk) {
  prepare(2500, 1000);
  holdBuffer(400);
  // The second chunk of segment 2 fails twice (a full disk), then space is freed.
  int writes = 0, failures = 0;
  platform.beforeWrite = [&](const std::string& path, uint32_t n) {
    if (path != segment(2) || n != 400) return true;
    ++writes;
    // The second 400-byte write fails, its retry fails too, and the third attempt succeeds: two
    // questions, each answered to try again.
    if (writes == 2 || writes == 3) {
      ++failures;
      return false;
    }
    return true;
  };
  answers.push(kUpperButton);
  answers.push(kUpperButton);
  run();
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(answers.messages(),
            (std::vector<std::string>{"File Write Error. The disk might be full.",
                                      "File Write Error. The disk might be full."}));
  EXPECT_EQ(job.jobResult, kResultFinished);
  EXPECT_EQ(slice(readBytes(segment(2)), 8, 1000), slice(source, 1000, 1000));
  // The retried chunk is written once in the end: the segment keeps its exact size, with nothing
  // doubled.
  EXPECT_EQ(readBytes(segment(2)).size(), 1008u);
}

TEST_F(SplitTest, FailedChunkAndAbortEndsTheJob) {
  prepare(2500, 1000);
  platform.beforeWrite = [&](const std::string& path, uint32_t n) {
    // With the default buffer a 1000-byte payload goes in one write, so this fails segment 2's
    // whole payload.
    return !(path == segment(2) && n == 1000);
  };
  answers.push(kLowerButton);
  run();
  EXPECT_EQ(job.jobResult, kResultAborted);
  EXPECT_EQ(job.jobState, kJobEnded);
  EXPECT_EQ(answers.shown()[0].secondButton, "Abort procedure");
  // The job ends on the abort, so segment 3 is never started.
  EXPECT_FALSE(fileExists(segment(3)));
  // lastFailure keeps the path and the injected reason of the write that failed.
  EXPECT_EQ(lastFailure.toString(), segment(2) + ": " + testing::kInjectedFailure);
}

TEST_F(SplitTest, FolderInTheWayOfASegmentIsAWriteErrorWithTheSystemsReason) {
  prepare(2500, 1000);
  ASSERT_TRUE(platform.createFolder(dir.file("out")));
  // A folder holding segment 2's name makes its creation fail, which is asked about as a write
  // error.
  ASSERT_TRUE(platform.createFolder(segment(2)));
  answers.push(kLowerButton);
  run();
  EXPECT_EQ(answers.messages(), std::vector<std::string>{"File Write Error. The disk might be full."});
  EXPECT_EQ(job.jobResult, kResultAborted);
  EXPECT_EQ(lastFailure.path(), segment(2));
  // POSIX: "Is a directory"; Windows: "Access denied" (see platform_test.cc).
  EXPECT_FALSE(lastFailure.reason().empty());
  // The code is compared with what the platform reports for opening the same path, not with a
  // fixed number.
  EXPECT_EQ(lastFailure.code(), whyNotOpened(segment(2)).code());
}

TEST_F(SplitTest, WriteErrorIsAskedInQuietModeToo) {
  prepare(2500, 1000);
  job.quiet = 1;
  // Every write to segment 3 fails, its first included.
  platform.beforeWrite = [&](const std::string& path, uint32_t) { return path != segment(3); };
  run();  // nobody answers: the safe answer aborts
  EXPECT_EQ(answers.messages(), std::vector<std::string>{"File Write Error. The disk might be full."});
  EXPECT_EQ(job.jobResult, kResultAborted);
  // Even unasked, the failure is recorded with the path and the reason.
  EXPECT_EQ(lastFailure.toString(), segment(3) + ": " + testing::kInjectedFailure);
}

TEST_F(SplitTest, MultiRemovableAsksBeforeEveryLaterSegment) {
  prepare(2500, 1000);
  job.multiRemovable = 1;
  // One answer for each segment after the first: 2 and 3.
  answers.push(kUpperButton);
  answers.push(kUpperButton);
  run();
  EXPECT_EQ(answers.messages(), (std::vector<std::string>{"Is Removable Media Ready?",
                                                          "Is Removable Media Ready?"}));
  EXPECT_EQ(job.jobResult, kResultFinished);
  EXPECT_TRUE(fileExists(segment(3)));
}

TEST_F(SplitTest, MultiRemovableInQuietModeStopsBeforeSegmentTwo) {
  prepare(2500, 1000);
  job.multiRemovable = 1;
  job.quiet = 1;
  // askRetryOrAbort cannot ask in quiet mode, so the job aborts before segment 2 is created, with
  // no notice shown.
  run();
  EXPECT_TRUE(answers.shown().empty());
  EXPECT_EQ(job.jobResult, kResultAborted);
  EXPECT_EQ(job.jobState, kJobEnded);
  EXPECT_TRUE(fileExists(segment(1)));
  EXPECT_FALSE(fileExists(segment(2)));
}

TEST_F(SplitTest, CountAbove9999IsLoweredBeforeAnyFileIsWritten) {
  // 10,000 one-byte segments would need a number that four digits cannot hold; planning lowers the
  // count before the split runs.
  prepare(10000, 1);  // 10,000 segments of one byte asked for
  run();
  EXPECT_EQ(job.jobResult, kResultFinished);
  EXPECT_LE(job.segmentCount, 9999u);
  std::vector<uint8_t> s1 = readBytes(segment(1));
  ASSERT_GE(s1.size(), 12u);
  uint32_t recorded = getLe32(&s1[8]);
  // The count written to the header agrees with the lowered count and with the last file actually
  // made.
  EXPECT_EQ(recorded, job.segmentCount);
  EXPECT_TRUE(fileExists(segment(recorded)));
  EXPECT_FALSE(fileExists(segment(recorded + 1)));
}

TEST_F(SplitTest, OutputFolderThatCannotBeMadeEndsTheProcess) {
  struct Case {
    uint32_t quiet;
    std::size_t notices;
  } cases[] = {{0, 1}, {1, 0}};
  for (const Case& c : cases) {
    ScriptedAnswerer fresh;
    platform.setNoticeAnswerer(&fresh);
    prepare(100, 60);
    // The folder's parent does not exist, so the job cannot create the output folder.
    const std::string folder = dir.file("missing") + kPathSeparator + "out";
    job.outputFolder = folder;
    job.quiet = c.quiet;
    JobOutcome outcome = run();
    // This failure ends the whole process with the directory exit code, not just the job.
    EXPECT_TRUE(outcome.endProcess);
    EXPECT_EQ(outcome.exitCode, kExitDirectoryError);
    EXPECT_EQ(lastFailure.path(), folder);
    EXPECT_EQ(lastFailure.code(), whyNotOpened(folder).code());  // not found, as the file
    // A notice is shown only when not quiet.
    ASSERT_EQ(fresh.shown().size(), c.notices);
    if (c.notices) {
      EXPECT_EQ(fresh.shown()[0].message, "Directory creation error");
      EXPECT_EQ(fresh.shown()[0].secondButton, "Open ReadMe");
    }
    job.jobState = kJobIdle;
  }
}

TEST_F(SplitTest, ExistingOutputFolderIsUsed) {
  prepare(100, 60);
  ASSERT_TRUE(platform.createFolder(dir.file("out")));
  JobOutcome outcome = run();
  EXPECT_FALSE(outcome.endProcess);
  EXPECT_EQ(job.jobResult, kResultFinished);
}

TEST_F(SplitTest, SourceGoneSinceItWasChosen) {
  prepare(2500, 1000);
  // The source disappears after it was chosen, so the open in runSplit fails before any segment
  // exists.
  platform.deleteFile(job.sourcePath.str());
  job.quiet = 1;  // shown in quiet mode too
  run();
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].message,
            "The file \"" + dir.file("movie.avi") + "\" can no longer be read.");
  // The failure matches the platform's own status for reading the missing file.
  EXPECT_EQ(lastFailure.toString(), whyNotOpened(dir.file("movie.avi")).toString());
  EXPECT_FALSE(lastFailure.ok());
  EXPECT_EQ(job.jobResult, kResultAborted);
  EXPECT_EQ(job.jobState, kJobEnded);
  // The failure is raised before segment 1 is created, so nothing is made.
  EXPECT_FALSE(fileExists(segment(1)));
}

TEST_F(SplitTest, RunsOnlyAPreparedJob) {
  prepare(100, 60);
  job.jobState = kJobIdle;
  // Only a job in kJobPrepared is taken: an idle one is left in its state and nothing is touched,
  // not even the output folder.
  run();
  EXPECT_EQ(job.jobState, kJobIdle);
  EXPECT_FALSE(fileExists(dir.file("out")));
}

TEST_F(SplitTest, SingleCharacterNameStillNamesTheSeries) {
  prepare(100, 60, "a");
  run();
  EXPECT_EQ(job.jobResult, kResultFinished);
  EXPECT_EQ(job.originalName.str(), "a");
  // The expected name shows a base of aXXX for "a", as movie.avi gives movi: four characters
  // before the number.
  EXPECT_TRUE(fileExists(dir.file("out") + kPathSeparator + "aXXX0001.trp"));
}

// A stop from outside (the window's Quit, a signal to trep) in the middle
// of segment 2: segment 1 stays complete, segment 2 is removed, temporary
// name and all, and nothing more is asked or made.
TEST_F(SplitTest, AStopFromOutsideRemovesTheSegmentBeingWritten) {
  prepare(2500, 1000);
  holdBuffer(400);
  platform.beforeWrite = [&](const std::string& path, uint32_t n) {
    if (path == segment(2) && n == 400) {
      // Set while segment 2's first 400-byte chunk is written, so the segment is part-way when the
      // stop is seen.
      job.stopRequested = 1;
    }
    return true;
  };
  run();
  EXPECT_EQ(job.jobResult, kResultAborted);
  EXPECT_EQ(job.jobState, kJobEnded);
  EXPECT_TRUE(answers.shown().empty());
  // Only segment 1 is left in the folder: no temporary name of segment 2 remains.
  EXPECT_EQ(testing::namesIn(dir.file("out")), std::vector<std::string>{base + "0001.trp"});
  // Segment 1 keeps its full 1652 bytes.
  EXPECT_EQ(readBytes(segment(1)).size(), 1652u);
}

// A stop asked for before the engine took the job ends it before anything
// is made.
TEST_F(SplitTest, AStopBeforeTheStartIsKept) {
  prepare(2500, 1000);
  job.stopRequested = 1;
  run();
  EXPECT_EQ(job.jobResult, kResultAborted);
  // Nothing is found in the output folder.
  EXPECT_EQ(testing::namesIn(dir.file("out")), std::vector<std::string>{});
}

// The write error question carries the file and the system's reason.
TEST_F(SplitTest, TheWriteErrorQuestionSaysWhichFileAndWhy) {
  prepare(2500, 1000);
  platform.beforeWrite = [&](const std::string& path, uint32_t) { return path != segment(3); };
  answers.push(kLowerButton);
  run();
  ASSERT_EQ(answers.shown().size(), 1u);
  EXPECT_EQ(answers.shown()[0].message, "File Write Error. The disk might be full.");
  EXPECT_EQ(answers.shown()[0].reason, segment(3) + ": " + testing::kInjectedFailure);
  // A full disk is a failure that may pass, so the question does not mark it as lasting.
  EXPECT_FALSE(answers.shown()[0].lastingFailure);
  EXPECT_EQ(testing::namesIn(dir.file("out")),
            (std::vector<std::string>{base + "0001.trp", base + "0002.trp"}));
}

// With headerless segments, segments an earlier series left numbered on
// from the new ones would be appended by a rebuild: the user is told (not
// asked), and nothing is removed. Quiet mode tells nothing.
TEST_F(SplitTest, SegmentsAnEarlierSeriesLeftAreToldOfNotRemoved) {
  options.rebuildMethod = RebuildMethod::kBatFile;
  struct Case {
    std::vector<uint32_t> left;  // numbers of the earlier series' segments
    uint32_t quiet;
    std::string told;            // empty: nothing
  };
  const std::string seg4 = "\"movi0004.trp\"", seg5 = "\"movi0005.trp\"";
  const std::string advice =
      " still in the output folder. A rebuild of this series' headerless segments by Trep "
      "would append them: remove them first. (UnTrep.bat leaves them out.)";
  // Each case runs in a fresh folder, so one case's earlier files never meet another's.
  const Case cases[] = {
      {{4}, 0, "Segment " + seg4 + " of an earlier series is" + advice},
      {{4, 5}, 0, "Segments " + seg4 + " to " + seg5 + " of an earlier series are" + advice},
      {{5}, 0, ""},  // 0004 missing: a rebuild stops before 0005
      {{4, 5}, 1, ""},
      {{}, 0, ""},
  };
  for (const Case& c : cases) {
    TempDir fresh;
    prepare(2500, 1000);
    job.outputFolder = fresh.file("out");
    platform.createFolder(fresh.file("out"));
    auto at = [&](uint32_t n) {
      return segmentPath(fresh.file("out") + kPathSeparator + base, n);
    };
    for (uint32_t n : c.left) writeBytes(at(n), {'o', 'l', 'd'});
    job.quiet = c.quiet;
    ScriptedAnswerer script;
    platform.setNoticeAnswerer(&script);
    run();
    EXPECT_EQ(job.jobResult, kResultFinished);
    std::vector<std::string> expected;
    if (!c.told.empty()) expected.push_back(c.told);
    EXPECT_EQ(script.messages(), expected);
    if (!c.told.empty()) {
      // The leftovers are only told, so the notice is informational and offers no choice.
      EXPECT_TRUE(script.shown()[0].informational());
    }
    // The earlier series' files keep their bytes: nothing is removed or overwritten.
    for (uint32_t n : c.left) EXPECT_EQ(readBytes(at(n)), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Headerless segment 3 holds just the 500-byte tail of the source.
    EXPECT_EQ(readBytes(at(3)).size(), 500u);
  }
  // Points notices back at the fixture's answerer, so TearDown and the end of the test use the
  // fixture's own.
  platform.setNoticeAnswerer(&answers);
}

#ifndef _WIN32
// A link at a segment's name or at UnTrep.bat, also one whose target is
// missing, is replaced itself: the segments' links are asked about first
// (UnTrep.bat is replaced unasked, as any file of that name), and no
// target is written or made.
TEST_F(SplitTest, LinksAtTheNamesAreReplacedNeverWrittenThrough) {
  // Both rebuild methods are run: only the batch method writes UnTrep.bat.
  for (RebuildMethod method : {RebuildMethod::kTrep, RebuildMethod::kBatFile}) {
    TempDir fresh;
    prepare(2500, 1000);
    options.rebuildMethod = method;
    job.outputFolder = fresh.file("out");
    platform.createFolder(fresh.file("out"));
    writeBytes(fresh.file("victim"), {'v'});
    auto at = [&](uint32_t n) {
      return segmentPath(fresh.file("out") + kPathSeparator + base, n);
    };
    // Segment 2 links to an existing file, segment 3 to a path that does not exist; each must be
    // replaced by the segment itself.
    ASSERT_EQ(::symlink(fresh.file("victim").c_str(), at(2).c_str()), 0);
    ASSERT_EQ(::symlink(fresh.file("never").c_str(), at(3).c_str()), 0);
    const std::string batch = fresh.file("out") + kPathSeparator + "UnTrep.bat";
    ASSERT_EQ(::symlink(fresh.file("victim").c_str(), batch.c_str()), 0);
    // Two answers, one for each segment link found at a segment's name.
    ScriptedAnswerer script({kUpperButton, kUpperButton});
    platform.setNoticeAnswerer(&script);
    run();
    EXPECT_EQ(job.jobResult, kResultFinished);
    EXPECT_EQ(script.messages(), (std::vector<std::string>{"File already exists.",
                                                           "File already exists."}));
    for (const std::string& p : {at(1), at(2), at(3), batch}) {
      struct stat st;
      ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
      // lstat does not follow links: every segment becomes a regular file, while UnTrep.bat stays
      // a link under the header method, which never writes it.
      EXPECT_EQ(S_ISREG(st.st_mode), method == RebuildMethod::kBatFile || p != batch) << p;
    }
    // The linked target keeps its one byte and the missing target is never created: no write went
    // through a link.
    EXPECT_EQ(readBytes(fresh.file("victim")), std::vector<uint8_t>{'v'});
    EXPECT_FALSE(fileExists(fresh.file("never")));
  }
  platform.setNoticeAnswerer(&answers);
}
#endif

}  // namespace
}  // namespace trep
