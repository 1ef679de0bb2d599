// Standard error while a job runs: one line that progress rewrites in
// place, and the questions and messages written between its redraws. Both
// threads go through one TerminalLine, so a message never runs on after the
// figures (the line is ended first) and the figures are not drawn over a
// question that waits for its answer.
#ifndef TREP_PLATFORM_POSIX_TERMINAL_LINE_H_
#define TREP_PLATFORM_POSIX_TERMINAL_LINE_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/thread_annotations.h"

namespace trep {

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) writes text in UTF-8.
// Read once; the first call sets the C library's character type from the
// environment only for as long as it asks, so call it before any thread.
bool localeIsUtf8();
// `text` as the locale can show it: where it is not UTF-8, "→" becomes "->"
// and "—" becomes "--"; elsewhere the text is returned as it is.
std::string inLocaleCharset(const std::string& text);

// Columns `text` takes on a terminal: one per byte, or in UTF-8 one per
// character (two for East Asian wide ones, none for combining marks).
std::size_t columnsOf(const std::string& text, bool utf8);
// The first characters of `text` that take at most `columns` columns,
// never part of a character.
std::string cutToColumns(const std::string& text, std::size_t columns, bool utf8);
// The width of the terminal on `fd` in columns; 0 when it does not say.
std::size_t terminalColumns(int fd);

class TerminalLine {
 public:
  explicit TerminalLine(std::FILE* output) : output_(output) {}
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;

  // The one for stderr, which everything that writes there shares.
  static TerminalLine& forStderr();
  std::FILE* output() const { return output_; }

  // The line rewritten: "\r", `text`, erased to its end; ended, it is
  // erased. Nothing while a notice is open.
  void rewrite(const std::string& text) EXCLUDES(mutex_);
  // The line rewritten as "\r" and `text` (which only grows, so nothing is
  // left of the last); ended, it is kept with a line end. Nothing while a
  // notice is open.
  void rewriteKept(const std::string& text) EXCLUDES(mutex_);
  // `text` as a line of its own (progress where there is no terminal).
  // Nothing while a notice is open: false then.
  bool printLine(const std::string& text) EXCLUDES(mutex_);
  // Ends the line when one is up (erased or kept, as it was written).
  void end() EXCLUDES(mutex_);
  // `text` (whole lines, with their line ends) after the line is ended.
  void say(const std::string& text) EXCLUDES(mutex_);

  // A notice, from its first word to its answer: the line is ended when it
  // opens and not written again until every open one is closed.
  void openNotice() EXCLUDES(mutex_);
  void closeNotice() EXCLUDES(mutex_);
  class Notice {
   public:
    explicit Notice(TerminalLine& line) : line_(line) { line_.openNotice(); }
    ~Notice() { line_.closeNotice(); }
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

   private:
    TerminalLine& line_;
  };

 private:
  enum class Up { kNothing, kErased, kKept };
  void endLocked() REQUIRES(mutex_);

  std::FILE* output_;
  Mutex mutex_;  // the progress drawer's thread and the job's, which asks
  Up up_ GUARDED_BY(mutex_) = Up::kNothing;  // what is on the line, unended
  int noticesOpen_ GUARDED_BY(mutex_) = 0;
};

}  // namespace trep

#endif  // TREP_PLATFORM_POSIX_TERMINAL_LINE_H_
