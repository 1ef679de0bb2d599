#include "app/windows/window_title.h"

#include "engine/naming.h"
#include "platform/program_texts.h"

namespace trep {

std::string windowTitle(const PhaseEvent& event) {
  switch (event.phase) {
    case JobPhase::kStarting:
      return std::string();
    case JobPhase::kChecksum:
      return kCheckingCrc;
    case JobPhase::kSplitting:
      return "Trepping File " + std::to_string(event.segment);
    case JobPhase::kJoining:
      // Always ".trp" as the window has always said, whatever the
      // segments' own spelling.
      return "UnTrepping " + segmentPath(event.base, event.segment);
    default:
      return recoveryPhaseText(event);
  }
}

}  // namespace trep
