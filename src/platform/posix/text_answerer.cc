/*
 * Asks a notice's question on the output and reads its answer from the input descriptor one line
 * at a time. answer opens a TerminalLine notice, so the shared progress line is ended first and
 * not redrawn until the answer is in; readLine waits with poll on the input and the interrupt
 * descriptor, and trimmed strips blanks before the text is compared with "1" and "2". Once the
 * input has ended or an interrupt has come, inputClosed_ and interrupted_ make every later notice
 * take safeAnswer without reading.
 */
#include "platform/posix/text_answerer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace trep {
namespace {

enum class LineResult { kLine, kEnd, kTimeout, kInterrupted };

// Reads one line byte by byte (so nothing beyond it is consumed), waiting at
// most until `deadline` when one is set, and no longer once `interruptFd`
// (when not -1) turns readable.
LineResult readLine(int fd, int interruptFd, bool useDeadline,
                    std::chrono::steady_clock::time_point deadline,
                    std::string* line) {
  line->clear();
  for (;;) {
    // -1 makes poll wait without limit when there is no deadline.
    int waitMs = -1;
    if (useDeadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      // The time left is worked out again before each byte and each new prompt, so all re-asks
      // together stay within the one deadline set in answer.
      if (left <= 0) return LineResult::kTimeout;
      waitMs = static_cast<int>(left);
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {interruptFd, POLLIN, 0}};
    // With interruptFd at -1 only the first pollfd is passed.
    int r = poll(p, interruptFd >= 0 ? 2 : 1, waitMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      return LineResult::kEnd;
    }
    if (r == 0) return LineResult::kTimeout;
    // When input and interrupt are both readable, the interrupt wins and no byte is consumed.
    if (interruptFd >= 0 && p[1].revents != 0) return LineResult::kInterrupted;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LineResult::kEnd;
    // End of input after some text still gives a line, so "2" without a line end answers 2.
    if (n == 0) return line->empty() ? LineResult::kEnd : LineResult::kLine;
    if (c == '\n') return LineResult::kLine;
    // Bytes past 64 are dropped but still read up to the line end, so the next prompt starts on
    // fresh input.
    if (line->size() < 64) line->push_back(c);
  }
}

std::string trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r");
  // For " 2 \r", b and e are both 1, giving "2".
  return s.substr(b, e - b + 1);
}

}  // namespace

uint32_t TextAnswerer::answerUnread(const NoticeParameters& notice, const char* why) {
  uint32_t a = safeAnswer(notice);
  std::fprintf(output_, "%s; taking %u.\n", why, a);
  std::fflush(output_);
  return a;
}

void TextAnswerer::showProgress(uint32_t percent) {
  line_.rewriteKept("trep: " + std::to_string(percent) + "%");
}

void TextAnswerer::endLine() { line_.end(); }

uint32_t TextAnswerer::answer(const NoticeParameters& notice) {
  // The progress line is ended before the first word and not drawn again
  // until the answer is in.
  TerminalLine::Notice open(line_);
  std::fprintf(output_, "trep: %s\n", inLocaleCharset(notice.message).c_str());
  if (!notice.reason.empty())
    std::fprintf(output_, "trep: %s\n", inLocaleCharset(notice.reason).c_str());
  if (notice.informational()) {
    std::fflush(output_);
    return kUpperButton;
  }
  std::fprintf(output_, "  1) %s\n  2) %s\n", notice.firstButton.c_str(),
               notice.secondButton.c_str());
  if (interrupted_) return answerUnread(notice, "Ending");
  if (inputClosed_) return answerUnread(notice, "No answer can be read");
  // The input is left unread here, so "1\n" stays in a pipe.
  if (notice.lastingFailure && !isatty(inputFd_))
    return answerUnread(notice, "Trying again cannot mend this, and no one answers at a terminal");
  bool useDeadline = notice.timeoutSeconds != 0;
  // A timeout of 0 means no deadline.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::seconds(notice.timeoutSeconds);
  for (;;) {
    if (useDeadline)
      std::fprintf(output_, "Answer 1 or 2 (1 in %u s): ", notice.timeoutSeconds);
    else
      std::fprintf(output_, "Answer 1 or 2: ");
    std::fflush(output_);
    std::string line;
    LineResult r = readLine(inputFd_, interruptFd_, useDeadline, deadline, &line);
    if (r == LineResult::kTimeout) {
      std::fprintf(output_, "\n");
      // A timeout answers the upper button, not safeAnswer.
      return kUpperButton;
    }
    if (r == LineResult::kInterrupted) {
      interrupted_ = true;
      std::fprintf(output_, "\n");
      return answerUnread(notice, "Ending");
    }
    if (r == LineResult::kEnd) {
      inputClosed_ = true;
      uint32_t a = safeAnswer(notice);
      std::fprintf(output_, "\nNo answer can be read; taking %u.\n", a);
      std::fflush(output_);
      return a;
    }
    std::string t = trimmed(line);
    // Any other text prints the prompt again.
    if (t == "1") return kUpperButton;
    if (t == "2") return kLowerButton;
  }
}

}  // namespace trep
