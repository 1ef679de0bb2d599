#include "app/unix/terminal.h"

#include <unistd.h>

#include "engine/naming.h"
#include "platform/program_texts.h"

namespace trep {

std::string humanSize(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double v = static_cast<double>(bytes) / 1024;
  int u = 0;
  while (v >= 1024 && u < 3) {
    v /= 1024;
    ++u;
  }
  char text[32];
  if (v >= 100 || v == static_cast<double>(static_cast<uint64_t>(v)))
    std::snprintf(text, sizeof text, "%.0f %s", v, units[u]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", v, units[u]);
  return text;
}

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string nameSpan(const std::vector<std::string>& names) {
  if (names.size() <= 1) return names.empty() ? std::string() : names.front();
  return names.front() + " to " + names.back() + " (" + plural(names.size(), "file", "files") +
         ")";
}

std::string folderShown(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

Terminal terminalFor(const Subcommand& c) {
  Terminal t;
  const bool errTty = isatty(STDERR_FILENO) == 1;
  t.interactive = errTty && isatty(STDIN_FILENO) == 1 && c.input != "-";
  t.progress = errTty && !c.quiet;
  t.summary = !c.quiet && (errTty || c.verbose);
  return t;
}

std::string phaseText(const PhaseEvent& event, const JobSettings& job) {
  switch (event.phase) {
    case JobPhase::kStarting:
      return job.isSplit ? "starting" : "checking the series";
    case JobPhase::kChecksum:
      return "checksum";
    case JobPhase::kSplitting:
      return "segment " + std::to_string(event.segment) +
             (event.count == 0 ? "" : " of " + std::to_string(event.count));
    case JobPhase::kJoining:
      return "joining " + segmentPath(event.base, event.segment);
    default:
      return recoveryPhaseText(event);
  }
}

bool isCopyPhase(JobPhase phase) {
  return phase == JobPhase::kChecksum || phase == JobPhase::kSplitting ||
         phase == JobPhase::kJoining;
}

}  // namespace trep
