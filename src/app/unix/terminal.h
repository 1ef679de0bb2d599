// trep's terminal: how a subcommand talks to its user (questions, the
// progress line, sizes in words) and how it answers the engine's notices.
#ifndef TREP_APP_UNIX_TERMINAL_H_
#define TREP_APP_UNIX_TERMINAL_H_

#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/unix/subcommand.h"
#include "engine/engine.h"
#include "platform/notice.h"
#include "platform/posix/terminal_line.h"
#include "platform/posix/text_answerer.h"
#include "platform/thread_annotations.h"

namespace trep {

// "50 MiB", "1.5 GiB", "700 bytes": one decimal when it is not whole.
std::string humanSize(uint64_t bytes);
// "1 segment", "3 segments".
std::string plural(uint64_t n, const char* one, const char* many);
// Names of files in an order as one span: "a0006.trp", or the first and
// the last and how many ("a0006.trp to a0009.trp (3 files)", where the
// count tells of numbers missing between). Empty for none.
std::string nameSpan(const std::vector<std::string>& names);
// A folder as the last line names it: with its final "/".
std::string folderShown(const std::string& folder);

// How progress is shown: a line rewritten in place on a terminal; with no
// terminal (-v), plain lines, one when a phase begins and one every few
// seconds.
enum class ProgressShown { kNone, kInPlace, kAsLines };

// How one subcommand talks to its user.
struct Terminal {
  bool interactive = false;  // questions can be asked and answered
  ProgressShown progress = ProgressShown::kNone;
  bool summary = false;      // the last line says what was made
};

Terminal terminalFor(const Subcommand& c);

// "→" where the locale writes UTF-8, "->" elsewhere.
const char* arrow();

// Questions as the subcommands take them: on a terminal as the switches do,
// except those --force answers; with no terminal never a question, only
// the safe answer (the files in the way were named before the job began).
// What is said goes through `line`, after the progress line is ended.
class SubcommandAnswerer : public NoticeAnswerer {
 public:
  SubcommandAnswerer(TextAnswerer& text, TerminalLine& line, bool interactive, bool force)
      : text_(text), line_(line), interactive_(interactive), force_(force) {}
  uint32_t answer(const NoticeParameters& notice) override {
    const bool replaces = notice.subject == NoticeSubject::kFileExists ||
                          notice.subject == NoticeSubject::kEarlierRecoveryFiles;
    if (force_ && replaces) return kUpperButton;
    // Why the source was not taken: said once, by the subcommand, with the
    // path that failed (there is no ReadMe to open here).
    if (notice.subject == NoticeSubject::kSourceNotTaken && held_ != nullptr) {
      held_->push_back(notice.message);
      return kUpperButton;
    }
    // Standard output that fails is not asked about: no answer at the
    // terminal can bring the reader back. A reader that went away on
    // purpose (head) is not an error at all: the subcommand ends as cat does.
    const bool output = notice.subject == NoticeSubject::kOutputStreamFailed;
    if (output && readerGone_ != nullptr && readerGone_()) return safeAnswer(notice);
    if (interactive_ && !output) {
      spoke_ = true;
      return text_.answer(notice);
    }
    // The cause that is true, once: a failed read or write names its file
    // and the system's reason, which say more than the generic words.
    const bool failure = notice.subject == NoticeSubject::kReadError ||
                         notice.subject == NoticeSubject::kWriteError;
    std::string said;
    if (!output && !(failure && !notice.reason.empty())) said += "trep: " + notice.message + "\n";
    if (!notice.reason.empty()) said += "trep: " + notice.reason + "\n";
    if (!said.empty()) {
      line_.say(inLocaleCharset(said));
      spoke_ = true;
    }
    return notice.informational() ? kUpperButton : safeAnswer(notice);
  }

  // While `into` is set, why a source is not taken is kept there, not said.
  void holdRefusals(std::vector<std::string>* into) { held_ = into; }
  // Whether anything was said or asked since the last call.
  bool spokeSince() { return std::exchange(spoke_, false); }
  // Tells whether the job's output stream failed because its reader went away.
  void setReaderGone(std::function<bool()> gone) { readerGone_ = std::move(gone); }

 private:
  TextAnswerer& text_;
  TerminalLine& line_;
  bool interactive_;
  bool force_;
  // Set and read on the thread that runs the analysis (before the job) or
  // by the job's notices, one at a time.
  std::vector<std::string>* held_ = nullptr;
  bool spoke_ = false;
  std::function<bool()> readerGone_;
};

// What the progress line says of a phase.
std::string phaseText(const PhaseEvent& event, const JobSettings& job);
// The copy phases count in bytesMoved; the others in the phase's own figures.
bool isCopyPhase(JobPhase phase);

// The phase the job told last, kept for the progress line: the job's
// thread writes it, the watching thread reads it. A listener hears of each
// phase on the job's thread as it begins.
class PhaseKeeper : public JobEvents {
 public:
  using Clock = std::chrono::steady_clock;
  struct Seen {
    PhaseEvent event;
    Clock::time_point began;   // when the phase began
    uint64_t doneAtStart = 0;  // its bytes done then: the rate counts from there
  };
  // `changed`: another phase, not only the next segment of the same one.
  using Listener = std::function<void(const Seen& seen, bool changed)>;

  explicit PhaseKeeper(const JobSettings& job, Listener listener = nullptr)
      : job_(job), listener_(std::move(listener)) {}
  void enterPhase(const PhaseEvent& event) override {
    Seen now;
    bool changed = false;
    {
      MutexLock lock(&mutex_);
      changed = !told_ || event.phase != seen_.event.phase;
      if (changed) {
        seen_.began = Clock::now();
        // The copy's count starts from 0 in each of its phases; the others'
        // are set before the phase is told, and writing recovery files goes
        // on from what was computed beside the copy.
        seen_.doneAtStart = isCopyPhase(event.phase) ? 0 : job_.phaseBytesDone.load();
      }
      seen_.event = event;
      told_ = true;
      now = seen_;
    }
    if (listener_) listener_(now, changed);
  }
  void showSegmentCount(uint32_t) override {}
  void showCrc(uint32_t) override {}
  Seen seen() {
    MutexLock lock(&mutex_);
    return seen_;
  }

 private:
  const JobSettings& job_;
  const Listener listener_;
  Mutex mutex_;  // the job's thread sets, the progress line's reads
  Seen seen_ GUARDED_BY(mutex_);
  bool told_ GUARDED_BY(mutex_) = false;
};

// The parts of a progress line: what is done, how much of how much, the
// rate, and the time left (or, with no rate, the time so far).
struct ProgressText {
  std::string what;     // "trep: segment 3 of 6"
  std::string percent;  // "42%"; empty when the total is not known
  std::string sizes;    // "126 MiB of 300 MiB", or the bytes done alone
  std::string rate;     // "150 MiB/s"
  std::string time;     // "0:04 left", or the time so far "0:12"
};
// The parts for `what`, `done` bytes of `total` (0: not known), `seconds`
// after the clock of the phase began with `doneAtStart` bytes done. The
// rate shows after a second; the time left is rounded up, never "0:00"
// while bytes are left.
ProgressText progressText(const std::string& what, uint64_t done, uint64_t total,
                          uint64_t doneAtStart, double seconds);
// The line with every part, each after two spaces.
std::string wholeLine(const ProgressText& text);
// The line in at most `columns` columns: the rate goes first, then the time,
// then the sizes; then what is said of the phase is cut, the percentage
// kept while it fits.
std::string fittedLine(const ProgressText& text, std::size_t columns, bool utf8);

// Progress on stderr: in place on a terminal, fitted to its width as it is
// at each redraw, and ended before anything else is written (the line is
// shared with the questions); as plain lines with no terminal, one when a
// phase begins and then one every few seconds. Shown from the watching
// thread and, as phases begin, from the job's.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressLine(ProgressShown shown, TerminalLine& line = TerminalLine::forStderr())
      : shown_(shown), line_(line), start_(Clock::now()) {}
  ~ProgressLine() { clear(); }
  ProgressShown shown() const { return shown_; }
  // Rate and time left count from `at`, when `done` bytes were done.
  void restartClock(uint64_t done, Clock::time_point at = Clock::now()) EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    start_ = at;
    doneAtStart_ = done;
  }
  void show(const std::string& what, uint64_t done, uint64_t total) EXCLUDES(mutex_);
  void clear() { line_.end(); }

 private:
  const ProgressShown shown_;
  TerminalLine& line_;
  Mutex mutex_;  // the watching thread shows, the job's thread begins phases
  Clock::time_point start_ GUARDED_BY(mutex_);
  uint64_t doneAtStart_ GUARDED_BY(mutex_) = 0;
  // As lines: what the last one said of the phase, and when it went out.
  std::string lastWhat_ GUARDED_BY(mutex_);
  Clock::time_point lastPrinted_ GUARDED_BY(mutex_);
};

}  // namespace trep

#endif  // TREP_APP_UNIX_TERMINAL_H_
