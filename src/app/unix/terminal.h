// trep's terminal: how a subcommand talks to its user (questions, the
// progress line, sizes in words) and how it answers the engine's notices.
#ifndef TREP_APP_UNIX_TERMINAL_H_
#define TREP_APP_UNIX_TERMINAL_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/unix/subcommand.h"
#include "engine/engine.h"
#include "platform/notice.h"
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

// How one subcommand talks to its user.
struct Terminal {
  bool interactive = false;  // questions can be asked and answered
  bool progress = false;     // the progress line is shown
  bool summary = false;      // the last line says what was made
};

Terminal terminalFor(const Subcommand& c);

// Questions as the subcommands take them: on a terminal as the switches do,
// except those --force answers; with no terminal never a question, only
// the safe answer (the files in the way were named before the job began).
class SubcommandAnswerer : public NoticeAnswerer {
 public:
  SubcommandAnswerer(TextAnswerer& text, bool interactive, bool force)
      : text_(text), interactive_(interactive), force_(force) {}
  uint32_t answer(const NoticeParameters& notice) override {
    const bool replaces = notice.subject == NoticeSubject::kFileExists ||
                          notice.subject == NoticeSubject::kEarlierRecoveryFiles;
    if (force_ && replaces) return kUpperButton;
    // Standard output that fails (its reader went away) is not asked about:
    // no answer at the terminal can bring the reader back.
    const bool output = notice.subject == NoticeSubject::kOutputStreamFailed;
    if (interactive_ && !output) return text_.answer(notice);
    if (!output) std::fprintf(stderr, "trep: %s\n", notice.message.c_str());
    if (!notice.reason.empty()) std::fprintf(stderr, "trep: %s\n", notice.reason.c_str());
    return notice.informational() ? kUpperButton : safeAnswer(notice);
  }

 private:
  TextAnswerer& text_;
  bool interactive_;
  bool force_;
};

// The phase the job told last, kept for the progress line: the job's
// thread writes it, the watching thread reads it.
class PhaseKeeper : public JobEvents {
 public:
  void enterPhase(const PhaseEvent& event) override {
    MutexLock lock(&mutex_);
    phase_ = event;
  }
  void showSegmentCount(uint32_t) override {}
  void showCrc(uint32_t) override {}
  PhaseEvent phase() {
    MutexLock lock(&mutex_);
    return phase_;
  }

 private:
  Mutex mutex_;  // the job's thread sets, the progress line's reads
  PhaseEvent phase_ GUARDED_BY(mutex_);
};

// One line on the terminal, rewritten in place: what is done, how much of
// how much, the rate and the time left. Cleared before anything else is
// written, so no line is left half-overwritten.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressLine(bool shown) : shown_(shown), start_(Clock::now()) {}
  ~ProgressLine() { clear(); }
  // Rate and time left count from here: a phase of its own (not the copy,
  // whose bytes count from the job's start) starts its clock again.
  void restartClock() { start_ = Clock::now(); }
  void show(const std::string& what, uint64_t done, uint64_t total) {
    if (!shown_) return;
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start_).count();
    std::string line = "trep: " + what;
    if (total != 0) {
      if (done > total) done = total;
      line += "  " + std::to_string(done * 100 / total) + "%  " + humanSize(done) + " of " +
              humanSize(total);
    } else if (done != 0) {
      line += "  " + humanSize(done);
    }
    if (seconds >= 1 && done != 0) {
      const double rate = static_cast<double>(done) / seconds;
      line += "  " + humanSize(static_cast<uint64_t>(rate)) + "/s";
      if (total != 0 && done < total && rate > 0)
        line += "  " + clockText(static_cast<uint64_t>((total - done) / rate)) + " left";
    } else if (seconds >= 1) {
      line += "  " + clockText(static_cast<uint64_t>(seconds));
    }
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    written_ = true;
  }
  void clear() {
    if (!written_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    written_ = false;
  }

 private:
  static std::string clockText(uint64_t s) {
    char text[32];
    if (s >= 3600)
      std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                    static_cast<unsigned long long>(s / 3600),
                    static_cast<unsigned long long>(s / 60 % 60),
                    static_cast<unsigned long long>(s % 60));
    else
      std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                    static_cast<unsigned long long>(s % 60));
    return text;
  }
  bool shown_;
  Clock::time_point start_;
  bool written_ = false;
};


// What the progress line says of a phase.
std::string phaseText(const PhaseEvent& event, const JobSettings& job);
// The copy phases count in bytesMoved; the others in the phase's own figures.
bool isCopyPhase(JobPhase phase);

}  // namespace trep

#endif  // TREP_APP_UNIX_TERMINAL_H_
