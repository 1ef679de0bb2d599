/*
 * Tests the start-up functions against a FaultyPlatform in a temporary folder, with every notice
 * answered by a ScriptedAnswerer. Each case calls fresh() for a new App after prepareStart, so the
 * desktop output folder and the default segment size are in force before the switches. read()
 * passes the arguments through readCommandLine and calls readSwitches only when the line is not
 * refused, as the program does. A 300000-byte big.iso written in SetUp is the source of most
 * splits.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings_file.h"
#include "planning/size_arithmetic.h"
#include "engine/naming.h"
#include "engine/work_buffer.h"
#include "testing/test_doubles.h"
#include "testing/test_support.h"

namespace trep {
namespace {

using testing::fileExists;
using testing::patternBytes;
using testing::readBytes;
using testing::writeBytes;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.setNoticeAnswerer(&answers);
    // The desktop folder exists, so the analysis can build an output folder below it.
    platform.desktopFolderValue = dir.file("desk");
    platform.createFolder(platform.desktopFolderValue);
    platform.createFolder(dir.file("out"));
    writeBytes(dir.file("big.iso"), patternBytes(300000));
    // Called last, so the App is made only once the desktop folder is set.
    fresh();
  }
  // A new set of records, as a new process would make.
  void fresh() {
    // Releases the work buffer of the previous App before it is replaced.
    if (owned) TearDown();
    owned = std::make_unique<App>();
    prepareStart(app(), platform);
  }
  App& app() { return *owned; }
  void TearDown() override {
    // A throwaway context, built only to hand the job to releaseWorkBuffer.
    BatchPlanning planning;
    JobContext ctx{app().job, app().options, platform, planning, nullptr};
    releaseWorkBuffer(ctx);
  }

  // Reads the line as trep does; false (and `refusal` set) when it is refused.
  bool read(std::vector<std::string> args) {
    args.insert(args.begin(), "trep");
    CommandLine line = readCommandLine(ArgvArguments(args), false);
    refusal = line.refusal;
    // Any request other than switches counts as refused, including a refusal.
    if (line.request != CommandLine::Request::kSwitches) return false;
    readSwitches(app(), platform, line);
    return true;
  }
  std::string sep() const { return std::string(1, kPathSeparator); }

  testing::TempDir dir;
  testing::FaultyPlatform platform;
  ScriptedAnswerer answers;
  std::unique_ptr<App> owned;
  std::string refusal;
};

TEST_F(StartupTest, SwitchOrderDecidesTheOutputFolder) {
  struct Case {
    std::vector<std::string> args;
    std::string folder;
  } cases[] = {
      {{"/o=" + dir.file("out"), "/i=" + dir.file("big.iso")}, dir.file("out") + sep() + "big"},
      {{"/i=" + dir.file("big.iso"), "/o=" + dir.file("out")}, dir.file("out")},
      {{"/i=" + dir.file("big.iso")}, dir.file("desk") + sep() + "big"},
      // Any letter case: "/O=" is "/o=", not a switch to pass over.
      {{"/I=" + dir.file("big.iso"), "/O=" + dir.file("out")}, dir.file("out")},
      {{"/O=" + dir.file("out"), "/I=" + dir.file("big.iso")}, dir.file("out") + sep() + "big"},
  };
  // Each case must also find a valid split of the whole 300000 bytes, so the folder is checked
  // only for a source that was taken.
  for (const Case& c : cases) {
    fresh();
    ASSERT_TRUE(read(c.args));
    EXPECT_EQ(app().job.sourceValid, 1u);
    EXPECT_EQ(app().job.isSplit, 1u);
    EXPECT_EQ(app().job.fileSize, 300000u);
    EXPECT_EQ(app().job.outputFolder.str(), c.folder) << c.args[0];
  }
}

// "/s=0" arriving as 1 shows that the command-line reader raises a zero size, not readSwitches.
TEST_F(StartupTest, SegmentSizeSwitch) {
  struct Case {
    std::vector<std::string> args;
    uint32_t kbytes;
  } cases[] = {
      {{"/i=" + dir.file("big.iso")}, 512},
      {{"/s=100", "/i=" + dir.file("big.iso")}, 100},
      {{"/i=" + dir.file("big.iso"), "/s=100"}, 100},
      {{"/i=" + dir.file("big.iso"), "/s=0"}, 1},
      {{"/i=" + dir.file("big.iso"), "/S=7"}, 7},
  };
  for (const Case& c : cases) {
    fresh();
    ASSERT_TRUE(read(c.args));
    EXPECT_EQ(app().batchSegmentKBytes, c.kbytes) << c.args.back();
  }
}

// "/r=N" asks a batch split for N recovery files: 1 up to the number of
// segments the split writes, which is known once the size is; more is
// refused with a notice before a file is written.
TEST_F(StartupTest, RecoveryCountSwitch) {
  struct Case {
    std::vector<std::string> args;
    int exit;        // runBatch's
    uint32_t count;  // recovery files written
  } cases[] = {
      {{"/r=2", "/i=" + dir.file("big.iso"), "/s=100"}, 0, 2},
      {{"/i=" + dir.file("big.iso"), "/s=100", "/R=3"}, 0, 3},  // 3 segments of 100 KiB
      {{"/i=" + dir.file("big.iso"), "/s=100", "/r=4"}, kExitUsage, 0},
      {{"/i=" + dir.file("big.iso"), "/r=2"}, kExitUsage, 0},  // 512 KiB: one segment
  };
  for (const Case& c : cases) {
    // A new answerer for each case, so shown() holds only this case's notices.
    ScriptedAnswerer local;
    platform.setNoticeAnswerer(&local);
    fresh();
    std::vector<std::string> args = c.args;
    // Appended last, after "/i=", so the output folder is used as it is.
    args.push_back("/o=" + dir.file("out"));
    // Quiet, so that runBatch runs on this thread and raises no final notice.
    args.push_back("/q");
    ASSERT_TRUE(read(args)) << refusal;
    EXPECT_EQ(runBatch(app(), platform), c.exit) << args[2];
    // The base of big.iso is "big.": its segments are big.0001.trp, ...,
    // its recovery files big.par2 and big.vol0+1.par2, ... (no doubled dot).
    const std::string prefix = dir.file("out") + sep() + "big.";
    const std::string stem = dir.file("out") + sep() + "big";
    // The index file is written exactly when recovery files were asked for.
    EXPECT_EQ(fileExists(stem + ".par2"), c.count != 0) << args[2];
    if (c.count != 0) {
      // Volumes are numbered from 0, so a count of N ends with volume N-1.
      EXPECT_TRUE(fileExists(stem + ".vol" + std::to_string(c.count - 1) + "+1.par2"));
    }
    // Also checks that volume 0 is absent when the split was refused.
    EXPECT_FALSE(fileExists(stem + ".vol" + std::to_string(c.count) + "+1.par2"));
    // The prefix already ends with a dot, so this name would have a doubled dot.
    EXPECT_FALSE(fileExists(prefix + ".par2"));
    if (c.exit == kExitUsage) {
      ASSERT_EQ(local.shown().size(), 1u);
      EXPECT_NE(local.shown()[0].message.find("number of recovery files"), std::string::npos);
      // Refused before anything is written: not even the first segment exists.
      EXPECT_FALSE(fileExists(segmentPath(prefix, 1))) << args[2];
    }
    // Each case can write up to three segments and three volumes; all are deleted so the next case
    // starts with an empty output folder.
    for (const std::string& f :
         {segmentPath(prefix, 1), segmentPath(prefix, 2), segmentPath(prefix, 3)})
      platform.deleteFile(f);
    platform.deleteFile(stem + ".par2");
    for (uint32_t e = 0; e < 3; ++e)
      platform.deleteFile(stem + ".vol" + std::to_string(e) + "+1.par2");
  }
  // The answerer from SetUp is set back for TearDown and the rest of the fixture.
  platform.setNoticeAnswerer(&answers);
}

// A refused line is refused before anything acts on it: no analysis runs
// (so none of its notices shows), nothing is set.
TEST_F(StartupTest, RefusedLinesDoNothingAndShowNothing) {
  // A second segment with no first one, so analysis would raise a notice about its series if it
  // ran.
  writeBytes(dir.file("lost0002.trp"), patternBytes(30));  // its 0001 is missing
  // 650 characters, beyond the 599 the reader accepts.
  std::string longPath = dir.file(std::string(650, 'n'));
  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{"/i=" + dir.file("lost0002.trp"), "/size=2"}, "unknown switch \"/size=2\""},
      {{"/i=" + dir.file("lost0002.trp"), "/s=12x"}, "the segment size \"12x\" is not valid"},
      {{"/i=" + dir.file("big.iso"), "/s=4194304"}, "the segment size \"4194304\" is not valid"},
      {{"/i=" + dir.file("big.iso"), "/i=" + dir.file("big.iso")}, "repeats the switch"},
      {{"", "/i=" + dir.file("big.iso")}, "argument 1 is empty"},
      {{"/i=" + longPath}, "is longer than 599 characters"},
      {{"/i=" + dir.file("big.iso"), "/o=" + longPath}, "is longer than 599 characters"},
  };
  for (const Case& c : cases) {
    fresh();
    EXPECT_FALSE(read(c.args)) << c.refusal;
    EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    // An empty list proves that analysis never ran, since its notices would show here.
    EXPECT_TRUE(answers.shown().empty()) << c.refusal;
    EXPECT_EQ(app().job.sourceValid, 0u);
    EXPECT_FALSE(app().sawInputSwitch);
    // Still the desktop folder prepareStart set, so no "/o=" took effect either.
    EXPECT_EQ(app().job.outputFolder.str(), dir.file("desk"));
  }
}

TEST_F(StartupTest, QuietInEitherSpelling) {
  for (const char* quiet : {"/q", "/Q", "/quiet", "/QUIET"}) {
    fresh();
    ASSERT_TRUE(read({quiet})) << quiet;
    EXPECT_EQ(app().job.quiet, 1u) << quiet;
  }
}

// Why a file of "/i=" was not taken, and whether the analysis said so itself.
TEST_F(StartupTest, FilesNotTakenAreExplained) {
  writeBytes(dir.file("empty.bin"), {});
  writeBytes(dir.file("part0002.trp"), patternBytes(700));
  struct Case {
    std::string file;
    std::string why;
    bool told;
  } cases[] = {
      {dir.file("missing.bin"), "it cannot be opened (", false},
      {dir.file("empty.bin"), "it is empty", false},
      {dir.file("part0002.trp"), "its series was not taken", true},
  };
  for (const Case& c : cases) {
    fresh();
    ASSERT_TRUE(read({"/i=" + c.file}));
    EXPECT_EQ(app().job.sourceValid, 0u) << c.file;
    EXPECT_EQ(app().job.jobState, kJobIdle) << c.file;
    EXPECT_TRUE(app().sawInputSwitch);
    EXPECT_EQ(app().lastInput, c.file);
    // Starts opposite to the expected value, so the check proves whyNotTaken wrote it.
    bool told = !c.told;
    // rfind at position 0 tests for a prefix, since the open failure's reason can vary.
    EXPECT_EQ(whyNotTaken(app(), &told).rfind(c.why, 0), 0u) << whyNotTaken(app());
    EXPECT_EQ(told, c.told) << c.file;
  }
}

// A name typed without a folder is the file of that name in the current
// folder, whatever its length.
TEST_F(StartupTest, ShortNamesWithoutAFolder) {
  writeBytes(dir.file("ab"), patternBytes(10));
  writeBytes(dir.file("a"), patternBytes(10));
  const std::filesystem::path before = std::filesystem::current_path();
  // The names below are resolved against the temporary folder.
  std::filesystem::current_path(dir.path());
  for (const char* name : {"ab", "a"}) {
    fresh();
    ASSERT_TRUE(read({std::string("/i=") + name, "/o=" + dir.file("out")}));
    EXPECT_EQ(app().job.sourceValid, 1u) << name;
    EXPECT_EQ(app().job.originalName.str(), name);
    EXPECT_EQ(app().job.fileSize, 10u);
  }
  // Set back so that later tests see the folder they started in.
  std::filesystem::current_path(before);
}

TEST_F(StartupTest, QuietBatchSplitRunsOnThisThread) {
  ASSERT_TRUE(read({"/i=" + dir.file("big.iso"), "/o=" + dir.file("out"), "/s=100", "/q"}));
  int code = runBatch(app(), platform);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(answers.shown().empty());  // no final notice in quiet mode
  // 100 KiB times 1024, as runBatch derives it.
  EXPECT_EQ(app().job.segmentSize, 102400u);
  EXPECT_EQ(app().job.segmentCount, 3u);
  std::string prefix = dir.file("out") + sep() + "big.";
  // The first segment is 652 bytes more than its 102400 data bytes, the last 8 more than the 95200
  // left after two full segments.
  EXPECT_EQ(readBytes(segmentPath(prefix, 1)).size(), 652u + 102400);
  EXPECT_EQ(readBytes(segmentPath(prefix, 3)).size(), 8u + 300000 - 2 * 102400);
}

TEST_F(StartupTest, BatchSplitEndsWithTheFinishedNotice) {
  ASSERT_TRUE(read({"/i=" + dir.file("big.iso"), "/o=" + dir.file("out")}));
  // The answer to the final notice; the readMeOpened count below shows it was acted on.
  answers.push(kLowerButton);  // "Open ReadMe"
  int code = runBatch(app(), platform);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(answers.shown().size(), 1u);
  const NoticeParameters n = answers.shown()[0];
  EXPECT_EQ(n.message, "Finished");
  EXPECT_EQ(n.firstButton, "OK");
  EXPECT_EQ(n.secondButton, "Open ReadMe");
  EXPECT_EQ(n.timeoutSeconds, 10u);
  EXPECT_EQ(n.kind, 10u);
  EXPECT_EQ(platform.readMeOpened, 1);
  EXPECT_EQ(app().job.jobState, kJobEnded);
}

TEST_F(StartupTest, AbortedBatchJobExitsWith99AndNoFinalNotice) {
  ASSERT_TRUE(read({"/i=" + dir.file("big.iso"), "/o=" + dir.file("out")}));
  // A first segment already there makes the split ask before overwriting it.
  writeBytes(dir.file("out") + sep() + "big.0001.trp", {1});
  answers.push(kLowerButton);  // "Abort procedure" at the overwrite question
  EXPECT_EQ(runBatch(app(), platform), 99);
  EXPECT_EQ(answers.messages(), std::vector<std::string>{"File already exists."});
}

TEST_F(StartupTest, FoldersAndTheMarkerFile) {
  platform.programFolderValue = dir.path() + sep();
  platform.appDataFolderValue = dir.file("appdata");
  platform.createFolder(platform.appDataFolderValue);
  findFolders(app(), platform);
  // No marker yet, so the settings stay beside the program.
  EXPECT_EQ(app().userDataFolder, dir.path() + sep());

  writeBytes(dir.file("DefSet.txt"), {});
  findFolders(app(), platform);
  std::string perUser = dir.file("appdata") + sep() + "Quorin" + sep() + "Trep";
  // With the marker the per-user folder is used, and both levels are created.
  EXPECT_EQ(app().userDataFolder, perUser + sep());
  EXPECT_TRUE(platform.folderExists(perUser));

  // The marker is still present here, so only the removable test sends the folder back.
  platform.removable = true;  // a copy on a removable drive keeps its settings beside it
  findFolders(app(), platform);
  EXPECT_EQ(app().userDataFolder, dir.path() + sep());
}

TEST_F(StartupTest, SecondInstanceWaitsFiveSecondsOnce) {
  platform.instanceFree = false;
  EXPECT_FALSE(takeInstanceLock(platform));
  // One wait of kInstanceWaitMs before the second and last try.
  EXPECT_EQ(platform.sleptMs, 5000u);
  platform.instanceFree = true;
  platform.sleptMs = 0;
  EXPECT_TRUE(takeInstanceLock(platform));
  // A free lock is taken at once, with no wait.
  EXPECT_EQ(platform.sleptMs, 0u);
}

}  // namespace
}  // namespace trep
