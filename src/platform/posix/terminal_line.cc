/*
 * Prepares text for a terminal and keeps one status line on it. Whether the locale is UTF-8 is
 * decided once; when it is not, two UTF-8 dashes and arrows are swapped for ASCII. Text is
 * measured or cut by screen columns, decoding UTF-8 only when asked to. TerminalLine serializes
 * writes to one output under a mutex and remembers whether a status line is up, so a full line
 * first erases it or moves past it. While any notice is open, rewrites are dropped and printLine
 * refuses.
 */
#include "platform/posix/terminal_line.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace trep {
namespace {

bool namesUtf8(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

// The locale's character set as setlocale finds it; when the locale named
// is not installed, the name itself ("xx_YY.UTF-8") is all there is to go by.
bool askLocale() {
  const char* was = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = was != nullptr ? was : "C";
  // Passing "" adopts the environment's locale just long enough to read its codeset.
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* set = nl_langinfo(CODESET);
    const bool utf8 = set != nullptr && namesUtf8(set);
    // The rest of the program compares and converts bytes as the C locale does.
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
  }
  // The first non-empty variable decides, in the order POSIX gives them precedence.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return namesUtf8(value);
  }
  return false;
}

// The code point that starts at text[at] and its length in bytes; a byte
// that starts no valid character is taken alone, as U+FFFD.
uint32_t decode(const std::string& text, std::size_t at, std::size_t* length) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // Sorts by lead byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A continuation byte (0x80-0xBF)
  // or 0xF8 and above gives 0.
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                  : (lead >> 3) == 0x1E ? 4 : 0;
  *length = 1;
  if (n == 1) return lead;
  if (n == 0 || at + n > text.size()) return 0xFFFD;
  // The mask keeps the lead's payload bits. For 0xC3 0x89: 0xC3 & 0x1F = 0x03, then (0x03 << 6) |
  // 0x09 = 0xC9.
  uint32_t cp = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (byte(at + i) & 0x3F);
  }
  *length = n;
  return cp;
}

std::size_t columnsOfCodePoint(uint32_t cp) {
  const auto in = [cp](uint32_t first, uint32_t last) { return cp >= first && cp <= last; };
  // Combining marks, zero-width characters and variation selectors take no column of their own.
  if (in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x200B, 0x200F) ||
      in(0x20D0, 0x20FF) || in(0xFE00, 0xFE0F) || in(0xFE20, 0xFE2F))
    return 0;
  // East Asian wide characters and these emoji blocks fill two columns.
  if (in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) ||
      in(0x4E00, 0x9FFF) || in(0xA000, 0xA4CF) || in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) ||
      in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1F64F) ||
      in(0x1F900, 0x1F9FF) || in(0x20000, 0x3FFFD))
    return 2;
  return 1;
}

// Walks `text` character by character: each one's length in bytes and its
// columns, until `step` returns false.
template <typename Step>
void eachCharacter(const std::string& text, bool utf8, Step step) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    // Without UTF-8, each byte counts as one column.
    const std::size_t columns = utf8 ? columnsOfCodePoint(decode(text, at, &length)) : 1;
    if (!step(at, length, columns)) return;
    at += length;
  }
}

}  // namespace

bool localeIsUtf8() {
  // Initialized once, so a later locale change does not alter the answer.
  static const bool utf8 = askLocale();
  return utf8;
}

std::string inLocaleCharset(const std::string& text) {
  if (localeIsUtf8()) return text;
  static const struct {
    const char* utf8;
    const char* ascii;
  } kReplaced[] = {{"\xE2\x86\x92", "->"}, {"\xE2\x80\x94", "--"}};
  std::string out = text;
  for (const auto& r : kReplaced)
    for (std::size_t at = out.find(r.utf8); at != std::string::npos;
         at = out.find(r.utf8, at + std::strlen(r.ascii)))
      out.replace(at, std::strlen(r.utf8), r.ascii);
  return out;
}

std::size_t columnsOf(const std::string& text, bool utf8) {
  std::size_t total = 0;
  eachCharacter(text, utf8, [&total](std::size_t, std::size_t, std::size_t columns) {
    total += columns;
    return true;
  });
  return total;
}

std::string cutToColumns(const std::string& text, std::size_t columns, bool utf8) {
  std::size_t used = 0, bytes = 0;
  eachCharacter(text, utf8, [&](std::size_t at, std::size_t length, std::size_t width) {
    // Stops at the first character that would overflow. With 3 columns, "ab" followed by a
    // 2-column character yields "ab": the wide character is dropped whole, never split.
    if (used + width > columns) return false;
    used += width;
    bytes = at + length;
    return true;
  });
  return text.substr(0, bytes);
}

std::size_t terminalColumns(int fd) {
  winsize size{};
  // 0 means the width is unknown, for example when fd is not a terminal.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

TerminalLine& TerminalLine::forStderr() {
  static TerminalLine line(stderr);
  return line;
}

void TerminalLine::rewrite(const std::string& text) {
  MutexLock lock(&mutex_);
  if (noticesOpen_ != 0) return;
  // \r returns to column 0 and ESC[K clears whatever remains of a longer earlier line.
  std::fprintf(output_, "\r%s\033[K", text.c_str());
  std::fflush(output_);
  up_ = Up::kErased;
}

void TerminalLine::rewriteKept(const std::string& text) {
  MutexLock lock(&mutex_);
  if (noticesOpen_ != 0) return;
  std::fprintf(output_, "\r%s", text.c_str());
  std::fflush(output_);
  // Kept text is left in place, and endLocked ends it with a newline instead of erasing it.
  up_ = Up::kKept;
}

bool TerminalLine::printLine(const std::string& text) {
  MutexLock lock(&mutex_);
  if (noticesOpen_ != 0) return false;
  endLocked();
  std::fprintf(output_, "%s\n", text.c_str());
  std::fflush(output_);
  return true;
}

void TerminalLine::end() {
  MutexLock lock(&mutex_);
  endLocked();
}

void TerminalLine::say(const std::string& text) {
  MutexLock lock(&mutex_);
  endLocked();
  std::fputs(text.c_str(), output_);
  std::fflush(output_);
}

void TerminalLine::openNotice() {
  MutexLock lock(&mutex_);
  endLocked();
  ++noticesOpen_;
}

void TerminalLine::closeNotice() {
  MutexLock lock(&mutex_);
  // Rewrites resume only once every openNotice has been matched by a closeNotice.
  --noticesOpen_;
}

// Callers must already hold mutex_.
void TerminalLine::endLocked() {
  if (up_ == Up::kNothing) return;
  std::fputs(up_ == Up::kErased ? "\r\033[K" : "\n", output_);
  std::fflush(output_);
  up_ = Up::kNothing;
}

}  // namespace trep
