// The main window's title while a job runs, made from the job's phase.
#ifndef TREP_APP_WINDOWS_WINDOW_TITLE_H_
#define TREP_APP_WINDOWS_WINDOW_TITLE_H_

#include <string>

#include "engine/job_events.h"

namespace trep {

// "Trepping File 3", "UnTrepping data0002.trp", "Checking CRC", ...; empty
// for kStarting, which leaves the title as it stands.
std::string windowTitle(const PhaseEvent& event);

}  // namespace trep

#endif  // TREP_APP_WINDOWS_WINDOW_TITLE_H_
