// The main window's fields that a running job writes: its title (from the
// job's phase), the segment count and the checksum.
#ifndef TREP_APP_WINDOWS_JOB_FIELDS_H_
#define TREP_APP_WINDOWS_JOB_FIELDS_H_

#include <windows.h>

#include <cstdint>

#include "engine/job_events.h"

namespace trep {

class WindowJobFields : public JobEvents {
 public:
  explicit WindowJobFields(HWND window) : window_(window) {}
  void enterPhase(const PhaseEvent& event) override;
  void showSegmentCount(uint32_t count) override;
  void showCrc(uint32_t crc) override;

 private:
  HWND window_;
};

}  // namespace trep

#endif  // TREP_APP_WINDOWS_JOB_FIELDS_H_
