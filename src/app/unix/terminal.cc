/*
 * Turns what a subcommand reports into text for stderr: sizes in binary units, counts with their
 * nouns, spans of segment names, and the parts of a progress line. terminalFor decides, from the
 * options and from whether stdin and stderr are terminals, whether questions may be asked, how
 * progress is shown and whether a summary is printed. ProgressLine::show builds the parts with
 * progressText. It then either rewrites one line, fitted to the terminal's current width by
 * fittedLine, or prints whole lines, at most one every five seconds per phase.
 */
#include "app/unix/terminal.h"

#include <unistd.h>

#include <cmath>
#include <vector>

#include "engine/naming.h"
#include "platform/program_texts.h"

namespace trep {

// Below 1024 the exact count is given. Otherwise the value is divided by 1024 until it is under
// 1024 or the unit is TiB. For example, 1536 bytes becomes 1.5 → "1.5 KiB". A value of 100 or
// more, or a whole value, gets no decimal: 150 MiB → "150 MiB".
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
  // The count in brackets is names.size(), so it counts the names given, not the numbers that lie
  // between the first and the last.
  if (names.size() <= 1) return names.empty() ? std::string() : names.front();
  return names.front() + " to " + names.back() + " (" + plural(names.size(), "file", "files") +
         ")";
}

std::string folderShown(const std::string& folder) {
  // An empty folder stays empty rather than becoming "/".
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

Terminal terminalFor(const Subcommand& c) {
  Terminal t;
  const bool errTty = isatty(STDERR_FILENO) == 1;
  // Questions need both stderr and stdin on a terminal. A split of "-" asks none, because standard
  // input then carries the data.
  t.interactive = errTty && isatty(STDIN_FILENO) == 1 && c.input != "-";
  // A check's -v lists every segment; its report is on stdout.
  if (c.quiet)
    t.progress = ProgressShown::kNone;
  else if (errTty)
    t.progress = ProgressShown::kInPlace;
  else if (c.verbose && c.verb != Subcommand::Verb::kCheck)
    t.progress = ProgressShown::kAsLines;
  // The summary follows the same rule as progress, except that check -v gets a summary and no
  // progress lines when stderr is no terminal.
  t.summary = !c.quiet && (errTty || c.verbose);
  return t;
}

const char* arrow() { return localeIsUtf8() ? "\u2192" : "->"; }

std::string phaseText(const PhaseEvent& event, const JobSettings& job) {
  switch (event.phase) {
    case JobPhase::kStarting:
      return job.isSplit ? "starting" : "checking the series";
    case JobPhase::kChecksum:
      return "checksum";
    case JobPhase::kSplitting:
      // A count of 0 means the number of segments is not known yet, so " of N" is left out.
      return "segment " + std::to_string(event.segment) +
             (event.count == 0 ? "" : " of " + std::to_string(event.count));
    case JobPhase::kJoining:
      return "joining " + segmentPath(event.base, event.segment);
    default:
      return recoveryPhaseText(event);
  }
}

namespace {

std::string clockText(uint64_t s) {
  char text[32];
  // Hours appear only from 3600 seconds up: 75 gives "1:15", and 3725 gives "1:02:05".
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

// A name with a line end or an escape in it would break the line: shown as "?".
std::string printable(std::string text) {
  // Bytes from 0x80 up are left alone, so UTF-8 names pass through whole.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

std::string joined(const std::vector<const std::string*>& parts) {
  std::string line;
  for (const std::string* part : parts) {
    // Skipping empty parts means a missing percentage or rate leaves no doubled gap.
    if (part->empty()) continue;
    if (!line.empty()) line += "  ";
    line += *part;
  }
  return line;
}

}  // namespace

ProgressText progressText(const std::string& what, uint64_t done, uint64_t total,
                          uint64_t doneAtStart, double seconds) {
  ProgressText t;
  t.what = "trep: " + printable(what);
  if (total != 0) {
    // Clamping keeps the percentage at or below 100. The division floors, so 200 of 300 shows
    // "66%".
    if (done > total) done = total;
    t.percent = std::to_string(done * 100 / total) + "%";
    t.sizes = humanSize(done) + " of " + humanSize(total);
  } else if (done != 0) {
    t.sizes = humanSize(done);
  }
  // The rate counts only bytes moved since the clock started. 200 MiB done from 150 MiB over 2 s
  // gives 25 MiB/s, not 100.
  const uint64_t moved = done > doneAtStart ? done - doneAtStart : 0;
  if (seconds >= 1 && moved != 0) {
    const double rate = static_cast<double>(moved) / seconds;
    t.rate = humanSize(static_cast<uint64_t>(rate)) + "/s";
    // The time left is rounded up, so 10 bytes left at 60 bytes/s (0.17 s) shows "0:01 left". Once
    // done reaches the total, no time left is shown.
    if (total != 0 && done < total)
      t.time = clockText(static_cast<uint64_t>(std::ceil((total - done) / rate))) + " left";
  } else if (seconds >= 1) {
    t.time = clockText(static_cast<uint64_t>(seconds));
  }
  return t;
}

std::string wholeLine(const ProgressText& t) {
  return joined({&t.what, &t.percent, &t.sizes, &t.rate, &t.time});
}

std::string fittedLine(const ProgressText& t, std::size_t columns, bool utf8) {
  // The three forms are tried in order: all parts, then without the rate, then without the time as
  // well. The first form that fits is returned.
  for (const std::vector<const std::string*>& parts :
       {std::vector<const std::string*>{&t.what, &t.percent, &t.sizes, &t.rate, &t.time},
        {&t.what, &t.percent, &t.sizes, &t.time},
        {&t.what, &t.percent, &t.sizes}}) {
    const std::string line = joined(parts);
    if (columnsOf(line, utf8) <= columns) return line;
  }
  const std::string tail = t.percent.empty() ? "" : "  " + t.percent;
  const std::size_t tailColumns = columnsOf(tail, utf8);
  // If "trep: " plus the percentage tail fits, only the phase text is cut. At 20 columns the tail
  // "  50%" takes 5, leaving "trep: segment 3". At 10 columns 5 + 6 is not below 10, so the whole
  // joined text is cut to "trep: segm".
  if (tailColumns + columnsOf("trep: ", utf8) < columns)
    return cutToColumns(t.what, columns - tailColumns, utf8) + tail;
  return cutToColumns(t.what + tail, columns, utf8);
}

void ProgressLine::show(const std::string& what, uint64_t done, uint64_t total) {
  // Returns before taking the lock when progress is off, so a quiet job never waits on it.
  if (shown_ == ProgressShown::kNone) return;
  MutexLock lock(&mutex_);
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const ProgressText text = progressText(what, done, total, doneAtStart_, seconds);
  if (shown_ == ProgressShown::kInPlace) {
    // Asked at each redraw: the window may have been made narrower. The
    // last column stays free, or some terminals wrap the line there.
    std::size_t width = terminalColumns(fileno(line_.output()));
    // A width of 0 is taken as 80 columns.
    if (width == 0) width = 80;
    line_.rewrite(fittedLine(text, width - 1, localeIsUtf8()));
    return;
  }
  // As lines: when a phase begins, and then every few seconds.
  constexpr std::chrono::seconds kEvery{5};
  if (what == lastWhat_ && now - lastPrinted_ < kEvery) return;
  // When the print fails, lastWhat_ and lastPrinted_ are left as they were, so the next call tries
  // again.
  if (!line_.printLine(wholeLine(text))) return;  // a notice is open: next time
  lastWhat_ = what;
  lastPrinted_ = now;
}

// PhaseKeeper uses this to start a copy phase's rate from 0 bytes, while other phases start from
// phaseBytesDone.
bool isCopyPhase(JobPhase phase) {
  return phase == JobPhase::kChecksum || phase == JobPhase::kSplitting ||
         phase == JobPhase::kJoining;
}

}  // namespace trep
