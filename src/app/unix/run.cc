#include "app/unix/run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

namespace {
// A line as a sentence: its own final mark, or a full stop.
std::string sentence(std::string line) {
  if (!line.empty() && line.back() != '.' && line.back() != '!' && line.back() != '?')
    line += '.';
  return line;
}
}  // namespace

int Run::makeOutputFolder() const {
  if (c.output.empty() || c.output == "-") return kExitFinished;
  // Each missing folder of the path in turn, as mkdir -p makes them.
  std::string made;
  std::size_t from = 0;
  while (from <= c.output.size()) {
    std::size_t slash = c.output.find('/', from);
    if (slash == std::string::npos) slash = c.output.size();
    made = c.output.substr(0, slash);
    from = slash + 1;
    if (made.empty() || made.back() == '/') continue;  // "/" at the start, or "a//b"
    struct stat there {};
    if (stat(made.c_str(), &there) == 0) {
      if (S_ISDIR(there.st_mode)) continue;
      std::fprintf(stderr, "trep: cannot make the folder \"%s\": \"%s\" is a file.\n",
                   c.output.c_str(), made.c_str());
      return kExitDirectoryError;
    }
    if (mkdir(made.c_str(), 0777) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "trep: cannot make the folder \"%s\": %s.\n", made.c_str(),
                   std::strerror(errno));
      return kExitDirectoryError;
    }
  }
  return kExitFinished;
}

std::string Run::whyNotTaken(bool segment) const {
  return sentence(whyNotTakenWords(segment));
}

std::string Run::whyNotTakenWords(bool segment) const {
  const JobSettings& job = app.job;
  const std::string& path = c.input;
  if (segment && !isSegmentName(path))
    return "\"" + path + "\" is not a segment file (NAME0001.trp, ...)";
  if (!job.sourceStatus) {
    // The file that failed: the one named, or its series' first segment.
    const std::string failed = job.sourceStatus.path();
    struct stat named {};
    if (segment && !failed.empty() && failed != path && stat(path.c_str(), &named) == 0)
      return "\"" + path + "\": the first segment of its series, \"" + failed +
             "\", cannot be opened (" + job.sourceStatus.reason() + ")";
    return "\"" + path + "\": it cannot be opened (" + job.sourceStatus.reason() + ")";
  }
  if (job.sourceBytes == 0 && !segment) return "\"" + path + "\": it is empty";
  if (!refusals.empty()) return "\"" + path + "\": " + refusals.front();
  if (analysisSpoke) return "";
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
