/*
 * Passes a running job's events to the main window: the phase becomes the window title, and the
 * segment count and checksum appear as decimal text in their fields.
 */
#include "app/windows/job_fields.h"

#include <string>

#include "app/windows/window_title.h"
#include "planning/control_ids.h"
#include "platform/win32/wide.h"

namespace trep {

void WindowJobFields::enterPhase(const PhaseEvent& event) {
  const std::string title = windowTitle(event);
  // An empty title leaves the window's current title unchanged.
  if (!title.empty()) SetWindowTextW(window_, widen(title).c_str());
}

void WindowJobFields::showSegmentCount(uint32_t count) {
  SetDlgItemTextA(window_, CTL_SEGMENT_COUNT, std::to_string(count).c_str());
}

void WindowJobFields::showCrc(uint32_t crc) {
  // The checksum is shown in unsigned decimal, not hexadecimal.
  SetDlgItemTextA(window_, CTL_CRC, std::to_string(crc).c_str());
}

}  // namespace trep
