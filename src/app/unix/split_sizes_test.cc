#include "app/unix/split_sizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "engine/segment_format.h"

namespace trep {
namespace {

constexpr uint64_t kKiB = 1024, kMiB = 1024 * kKiB, kGiB = 1024 * kMiB;

// The largest file on disk a split with these sizes writes.
uint64_t largestFile(uint64_t fileSize, const SplitSizes& s) {
  uint64_t most = 0;
  for (uint32_t n = 1; n <= s.count; ++n)
    most = std::max(most, segmentHeaderBytes(n) + segmentPayloadBytes(n, s.payload, fileSize));
  return most;
}

TEST(SplitSizesTest, FileLimit) {
  struct Case {
    uint64_t fileSize, limit;
    uint32_t payload, count;
    bool note;
    const char* refusal;  // the start of the refusal, or nullptr
  } cases[] = {
      // The first file is exactly the limit, the others 644 bytes short.
      {100 * kMiB, 10 * kMiB, 10 * kMiB - 652, 11, false, nullptr},
      {100 * kMiB, 10000000, 10000000 - 652, 11, false, nullptr},
      // A file that fits whole: one segment, its payload the file.
      {5000, 10 * kMiB, 5000, 1, false, nullptr},
      {10 * kMiB - 652, 10 * kMiB, 10 * kMiB - 652, 1, false, nullptr},
      {10 * kMiB - 651, 10 * kMiB, 10 * kMiB - 652, 2, false, nullptr},
      // The header alone fills it.
      {100 * kKiB, 1, 0, 0, false, "the segment size \"X\" leaves no room for the file: the first "
                                   "segment's header alone takes 652 bytes; give more than 652"},
      {100 * kKiB, 652, 0, 0, false, "the segment size"},
      {100 * kKiB, 653, 1, 0, false, "segments of at most \"X\" would be 102400 segments"},
      // More than 9999 segments: refused, with the least size that fits.
      {50 * kMiB, 5 * kKiB, 0, 0, false,
       "segments of at most \"X\" would be 11735 segments, and a series holds at most 9999: "
       "give -s 5896 or more"},
      {50 * kMiB, 5896, 5244, 9998, false, nullptr},
      {50 * kMiB, 5895, 0, 0, false, "segments of at most"},
      // Above what a segment holds: every file still fits, and it is said.
      {10 * kGiB, 4 * kGiB, 4200000000u, 3, true, nullptr},
      {10 * kGiB, 16106127360ull, 4200000000u, 3, true, nullptr},
      {3 * kGiB, 16106127360ull, 3 * kGiB, 1, false, nullptr},
      {50000ull * kGiB, 4 * kGiB, 0, 0, true, "segments of at most \"X\" would be 12783 segments, "
                                              "and a series holds at most 9999: the file is too "
                                              "large for any series"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileSize) + " in " + std::to_string(c.limit));
    const SplitSizes s = sizesForFileLimit(c.fileSize, c.limit, "X");
    if (c.refusal != nullptr) {
      EXPECT_EQ(s.refusal.rfind(c.refusal, 0), 0u) << s.refusal;
      EXPECT_EQ(s.count, 0u);
      continue;
    }
    EXPECT_EQ(s.refusal, "");
    EXPECT_EQ(s.payload, c.payload);
    EXPECT_EQ(s.count, c.count);
    EXPECT_EQ(!s.note.empty(), c.note) << s.note;
    EXPECT_LE(largestFile(c.fileSize, s), c.limit);
  }
}

// Every file fits the limit, and no larger payload would: the series is
// as short as the limit allows.
TEST(SplitSizesTest, FileLimitIsMetAndUsed) {
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t fileSize = 1 + random() % (i % 2 == 0 ? 100000 : 50 * kGiB);
    const uint64_t limit = 653 + random() % (i % 3 == 0 ? 5000 : 5 * kGiB);
    const SplitSizes s = sizesForFileLimit(fileSize, limit, "X");
    if (!s.refusal.empty()) {
      ASSERT_GT(seriesSegmentCount(fileSize, std::min<uint64_t>(limit - 652, 4200000000u)), 9999u);
      continue;
    }
    ASSERT_LE(largestFile(fileSize, s), limit) << fileSize << " " << limit;
    ASSERT_EQ(s.count, seriesSegmentCount(fileSize, s.payload));
    if (s.count > 1) {
      ASSERT_EQ(s.payload, std::min<uint64_t>(limit - 652, 4200000000u));
    }
  }
}

TEST(SplitSizesTest, Count) {
  struct Case {
    uint64_t fileSize;
    uint32_t asked, payload, count;
    const char* note;  // the whole note, "" for none, or nullptr for a refusal
  } cases[] = {
      {1000, 2, 500, 2, ""},
      {1000, 3, 334, 3, ""},
      {100, 1, 100, 1, ""},
      {kGiB, 9999, 107385, 9999, ""},
      {kGiB, 256, 4194304, 256, ""},
      {kGiB, 1000, 1073742, 1000, ""},
      // No payload gives 9999: the nearest count below, said.
      {100 * kKiB, 9999, 11, 9310,
       "102400 bytes cannot be cut into 9999 segments of one size: 9310 segments of 11 bytes "
       "(the last 1 byte)"},
      {5, 9, 1, 5, "5 bytes cannot be cut into 9 segments of one size: 5 segments of 1 byte"},
      // More than a segment holds.
      {10 * kGiB, 1, 0, 0, nullptr},
      {10 * kGiB, 3, 3579139414u, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileSize) + " in " + std::to_string(c.asked));
    const SplitSizes s = sizesForCount(c.fileSize, c.asked);
    if (c.note == nullptr) {
      EXPECT_EQ(s.refusal, "1 segment would hold more than 4200000000 bytes each, the most a "
                           "segment holds: ask for 3 or more");
      continue;
    }
    EXPECT_EQ(s.refusal, "");
    EXPECT_EQ(s.payload, c.payload);
    EXPECT_EQ(s.count, c.count);
    EXPECT_EQ(s.note, c.note);
  }
}

// The count asked for whenever some payload gives it, judged by trying them all.
TEST(SplitSizesTest, CountIsMetWheneverAnySizeGivesIt) {
  for (uint64_t fileSize = 1; fileSize <= 300; ++fileSize) {
    for (uint32_t asked = 1; asked <= 320; ++asked) {
      bool possible = false;
      for (uint64_t p = 1; p <= fileSize && !possible; ++p)
        possible = seriesSegmentCount(fileSize, p) == asked;
      const SplitSizes s = sizesForCount(fileSize, asked);
      ASSERT_EQ(s.count == asked, possible) << fileSize << " in " << asked;
      ASSERT_EQ(s.note.empty(), possible);
      ASSERT_LE(s.count, asked);
      ASSERT_EQ(s.count, seriesSegmentCount(fileSize, s.payload));
    }
  }
}

}  // namespace
}  // namespace trep
