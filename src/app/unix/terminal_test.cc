/*
 * Pins the exact text of progress lines. Whole lines show which parts appear for a given done,
 * total, start and elapsed time. Fitted lines show parts dropped in order and the phase text cut
 * by display columns, with the widths worked out in UTF-8.
 */
#include "app/unix/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace trep {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Under a second no rate or time appears (0.25 s). With an unknown total only the bytes done show.
// When nothing has moved since the start, the time so far shows instead ("0:05"). 100 bytes in 3 s
// gives 33 bytes/s, and no time is left at 100%.
TEST(ProgressTextTest, RateAndTimeLeftCountFromThePhasesStart) {
  struct Case {
    const char* what;
    uint64_t done, total, doneAtStart;
    double seconds;
    std::string line;
  } cases[] = {
      {"segment 1 of 6", 0, 300 * kMiB, 0, 0.25, "trep: segment 1 of 6  0%  0 bytes of 300 MiB"},
      {"segment 3 of 6", 150 * kMiB, 300 * kMiB, 0, 1.5,
       "trep: segment 3 of 6  50%  150 MiB of 300 MiB  100 MiB/s  0:02 left"},
      // Writing recovery files goes on from what was computed beside the
      // copy: 50 MiB in 2 s is 25 MiB/s, with 100 MiB left 4 s.
      {"Writing recovery files", 200 * kMiB, 300 * kMiB, 150 * kMiB, 2,
       "trep: Writing recovery files  66%  200 MiB of 300 MiB  25 MiB/s  0:04 left"},
      // 90 % after 1.5 s: 0.17 s left is "0:01 left", never "0:00 left".
      {"Rebuilding segments from recovery files", 90, 100, 0, 1.5,
       "trep: Rebuilding segments from recovery files  90%  90 bytes of 100 bytes  60 bytes/s  "
       "0:01 left"},
      {"checksum", 100, 100, 0, 3, "trep: checksum  100%  100 bytes of 100 bytes  33 bytes/s"},
      {"segment 3", 5 * kMiB, 0, 0, 2, "trep: segment 3  5 MiB  2.5 MiB/s"},
      {"checking the series", 0, 0, 0, 75, "trep: checking the series  1:15"},
      {"Writing recovery files", 150 * kMiB, 300 * kMiB, 150 * kMiB, 5,
       "trep: Writing recovery files  50%  150 MiB of 300 MiB  0:05"},
      {"joining new\nline\033[2J0001.trp", 0, 0, 0, 0, "trep: joining new?line?[2J0001.trp"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wholeLine(progressText(c.what, c.done, c.total, c.doneAtStart, c.seconds)), c.line)
        << c.what;
}

TEST(ProgressTextTest, FitsTheColumnsDroppingRateThenTimeThenSizes) {
  // The three wide characters in wide take two columns each. At 21 columns the 5-column tail
  // leaves 16 columns for the phase text: "trep: joining " is 14 and one wide character makes 16.
  // A second one would need 18, so the text stops there rather than splitting a character.
  const ProgressText text =
      progressText("segment 3 of 6", 150 * kMiB, 300 * kMiB, 0, 1.5);  // 67 columns whole
  const ProgressText wide = progressText("joining \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
                                         "0001.trp", 1, 2, 0, 0);
  struct Case {
    const ProgressText* text;
    std::size_t columns;
    std::string line;
  } cases[] = {
      {&text, 79, "trep: segment 3 of 6  50%  150 MiB of 300 MiB  100 MiB/s  0:02 left"},
      {&text, 66, "trep: segment 3 of 6  50%  150 MiB of 300 MiB  0:02 left"},
      {&text, 55, "trep: segment 3 of 6  50%  150 MiB of 300 MiB"},
      {&text, 39, "trep: segment 3 of 6  50%"},
      {&text, 20, "trep: segment 3  50%"},
      {&text, 10, "trep: segm"},
      {&text, 0, ""},
      {&wide, 39, "trep: joining \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "0001.trp  50%"},
      {&wide, 30, "trep: joining \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "0001.  50%"},
      {&wide, 21, "trep: joining \xE6\x97\xA5  50%"},  // a wide character is not halved
  };
  for (const Case& c : cases) {
    const std::string line = fittedLine(*c.text, c.columns, true);
    EXPECT_EQ(line, c.line) << c.columns;
    // Besides the exact text, each result must be no wider than the columns it was given,
    // including 0.
    EXPECT_LE(columnsOf(line, true), c.columns) << line;
  }
}

}  // namespace
}  // namespace trep
