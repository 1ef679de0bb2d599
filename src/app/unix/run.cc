#include "app/unix/run.h"

#include <cstdio>

#include "engine/exit_codes.h"
#include "engine/naming.h"

namespace trep {
bool refuseFilesInTheWay(Run& r, const std::vector<std::string>& paths) {
  if (r.c.force || r.terminal.interactive) return false;
  for (const std::string& path : paths) {
    if (!r.platform->nameTaken(path)) continue;
    std::fprintf(stderr,
                 "trep: \"%s\" already exists; add --force to replace it (no terminal to ask).\n",
                 path.c_str());
    return true;
  }
  return false;
}

std::string notTaken(const JobSettings& job, const std::string& path, bool segment) {
  if (segment && !isSegmentName(path))
    return "\"" + path + "\" is not a segment file (NAME0001.trp, ...)";
  if (!job.sourceStatus) return "\"" + path + "\": it cannot be opened (" +
                                job.sourceStatus.reason() + ")";
  if (job.sourceBytes == 0 && !segment) return "\"" + path + "\": it is empty";
  return "\"" + path + "\": its series was not taken";
}

void tellQuietNotes(const JobSettings& job, int code) {
  // Quiet mode shows no notice: what the recovery files did is said here,
  // and what they were not used for. Rebuilt segments count only for a
  // join that made its file.
  if (!job.quiet) return;
  if (!job.leftoverNote.empty()) std::fprintf(stderr, "trep: %s\n", job.leftoverNote.c_str());
  if (!job.recoveryNote.empty()) std::fprintf(stderr, "trep: %s\n", job.recoveryNote.c_str());
  if (!job.damageNote.empty()) std::fprintf(stderr, "trep: %s.\n", job.damageNote.c_str());
  if (job.segmentsRebuilt != 0 && (code == kExitFinished || code == kExitCrcFailed))
    std::fprintf(stderr, "trep: %u segment%s rebuilt from recovery files\n", job.segmentsRebuilt,
                 job.segmentsRebuilt == 1 ? "" : "s");
  if (code == kExitNotRepairable) {
    // Every refusal says why.
    const std::string why = job.recoveryReport.empty()
                                ? std::string("The series cannot be rebuilt.")
                                : job.recoveryReport.str();
    std::fprintf(stderr, "trep: %s\n", why.c_str());
  }
}

int exitCodeFor(int code, const Status& lastFailure) {
  if (code != kExitAborted || !lastFailure.inUse()) return code;
  std::fprintf(stderr, "trep: \"%s\" is in use by another program or job; try again when it "
                       "is done.\n", lastFailure.path().c_str());
  return kExitInUse;
}

}  // namespace trep
