/*
 * Checks windowTitle against one table row per job phase, and that checksumPhase keeps only the
 * low 32 bits of a size as its byte count.
 */
#include "app/windows/window_title.h"

#include <gtest/gtest.h>

namespace trep {
namespace {

TEST(WindowTitleTest, EachPhaseHasTheTitleTheWindowShows) {
  struct Row {
    PhaseEvent event;
    const char* title;
  };
  // Built before the table because its base name is set by assignment; segment 12 of "data" must
  // read data0012.trp.
  PhaseEvent joining{JobPhase::kJoining, 12, 40, 0};
  joining.base = "data";
  const Row rows[] = {
      {{JobPhase::kStarting}, ""},
      {checksumPhase(uint64_t{5} << 32 | 7), "Checking CRC"},
      {{JobPhase::kSplitting, 3, 9, 0}, "Trepping File 3"},
      {{JobPhase::kSplitting, 10000}, "Trepping File 10000"},
      {joining, "UnTrepping data0012.trp"},
      {{JobPhase::kRecoveryData, 7}, "Recovery data of segment 7"},
      {{JobPhase::kWritingRecovery}, "Writing recovery files"},
      {{JobPhase::kCheckingSegments}, "Checking segments"},
      {{JobPhase::kRebuilding}, "Rebuilding segments from recovery files"},
  };
  for (const Row& r : rows) EXPECT_EQ(windowTitle(r.event), r.title);
  // The checksum reads as far as the low 32 bits of the size reach.
  EXPECT_EQ(checksumPhase(uint64_t{5} << 32 | 7).bytes, 7u);
}

}  // namespace
}  // namespace trep
