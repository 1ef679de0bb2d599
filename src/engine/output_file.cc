// Files a job makes: a hidden temporary file beside the final name, renamed
// over it once complete.
#include <algorithm>
#include <vector>

#include "engine/copy_loop.h"
#include "platform/folder_listing.h"

namespace trep {

namespace {

// Names this program gives files while it makes them: ".trep-" and six
// letters or digits (a file not yet complete), and a join's rebuilt
// segments ("data0003.trp.rebuilt", "….rebuilt2").
bool isLeftTemporary(const std::string& name) {
  if (name.size() == 12 && name.compare(0, 6, ".trep-") == 0) return true;
  const std::size_t at = name.find(".trp.rebuilt");
  return at != std::string::npos && at + 12 <= name.size() &&
         name.find_first_not_of("0123456789", at + 12) == std::string::npos;
}

}  // namespace

void tellOfLeftTemporaries(JobContext& ctx, const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : listFolder(folder))
    if (isLeftTemporary(name)) found.push_back(name);
  if (found.empty()) return;
  std::sort(found.begin(), found.end());
  std::string names;
  for (std::size_t i = 0; i < found.size() && i < 4; ++i) names += (i == 0 ? "" : ", ") + found[i];
  if (found.size() > 4) names += " and " + std::to_string(found.size() - 4) + " more";
  const std::string text = "Files left by an interrupted job lie in the folder \"" + folder +
                           "\": " + names +
                           ". This job neither uses nor removes them; remove them when no job runs.";
  ctx.job.leftoverNote = text;
  if (!ctx.job.quiet) tellInformation(ctx.platform, text);
}

bool OutputFile::create() {
  discard();
  for (;;) {
    if (jobAborted(ctx_.job)) return false;
    Status why;
    file_ = ctx_.platform.createTemporaryFor(path_, &temporary_, &why);
    if (file_) return true;
    if (!askAfterWriteError(ctx_, why)) return false;
  }
}

bool OutputFile::complete(const FileTimes* times, uint32_t attributes) {
  if (!file_) return false;
  // Times go on while the file is open (Win32 sets them on the handle);
  // the rename and the attributes keep them.
  if (times != nullptr) file_->setTimes(*times);
  // "Finished" means on the disk: the bytes reach the medium before the
  // file takes its name, and the name before the job goes on (and before
  // the next removable medium is asked for). "OK" goes on from the step
  // that failed.
  for (;;) {
    Status made = ctx_.platform.makeFinal(&file_, &temporary_, path_, attributes);
    if (made) return true;
    if (!askAfterWriteError(ctx_, made)) {
      // Named already, only its folder's entries in doubt: the file is
      // whole and stays.
      if (temporary_.empty()) return true;
      discard();
      return false;
    }
  }
}

bool OutputFile::reopenForReading(Status* why) {
  if (!file_) return false;
  file_.reset();
  file_ = ctx_.platform.openFile(temporary_, FileAccess::kReadWrite, FileShare::kNone,
                                 FileCreate::kOpenExisting, kAttributeNormal, why);
  if (!file_ && why != nullptr) *why = why->withPath(path_);
  return file_ != nullptr;
}

void OutputFile::discard() {
  file_.reset();
  if (temporary_.empty()) return;
  // Windows removes no read-only file: complete() may have made it one.
  ctx_.platform.setAttributes(temporary_, kAttributeNormal);
  ctx_.platform.deleteFile(temporary_);
  temporary_.clear();
}

}  // namespace trep
