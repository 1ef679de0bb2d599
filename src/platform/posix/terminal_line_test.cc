#include "platform/posix/terminal_line.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace trep {
namespace {

TEST(TerminalLineTest, ColumnsAndCutsKeepCharactersWhole) {
  struct Case {
    std::string text;
    bool utf8;
    std::size_t columns;  // of the whole text
    std::size_t cutAt;
    std::string cut;
  } cases[] = {
      {"segment 3 of 6", true, 14, 7, "segment"},
      {"a\xE2\x86\x92" "b", true, 3, 2, "a\xE2\x86\x92"},
      {"a\xE2\x86\x92" "b", false, 5, 2, "a\xE2"},  // bytes, as the C locale counts
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", true, 6, 3, "\xE6\x97\xA5"},  // wide: 2 each
      {"e\xCC\x81t\xC3\xA9", true, 3, 1, "e\xCC\x81"},  // a combining accent takes none
      {"\xF0\x9F\x8E\xAC" "x", true, 3, 1, ""},         // a wide one that does not fit
      {"ab\xFF" "c", true, 4, 3, "ab\xFF"},             // a stray byte counts one
      {"\xE2\x86", true, 2, 1, "\xE2"},                 // so does a character cut short
      {"short", true, 5, 80, "short"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(columnsOf(c.text, c.utf8), c.columns) << c.text;
    EXPECT_EQ(cutToColumns(c.text, c.cutAt, c.utf8), c.cut) << c.text;
  }
}

// Writes through `write` into a TerminalLine on a memory stream; the bytes.
template <typename Write>
std::string written(Write write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  {
    TerminalLine line(out);
    write(line, out);
  }
  std::fclose(out);
  std::string bytes(buffer, size);
  free(buffer);
  return bytes;
}

TEST(TerminalLineTest, ANoticeEndsTheLineAndHoldsItBack) {
  struct Case {
    const char* name;
    void (*write)(TerminalLine&, FILE*);
    std::string bytes;
  } cases[] = {
      {"erased before a notice, not drawn while it is open",
       [](TerminalLine& line, FILE* out) {
         line.rewrite("trep: 10%");
         line.openNotice();
         std::fputs("trep: File already exists.\n", out);
         line.rewrite("trep: 11%");
         EXPECT_FALSE(line.printLine("trep: 12%"));
         line.closeNotice();
         line.rewrite("trep: 13%");
         line.end();
         line.end();
       },
       "\rtrep: 10%\033[K\r\033[Ktrep: File already exists.\n\rtrep: 13%\033[K\r\033[K"},
      {"a kept line ends with a line end",
       [](TerminalLine& line, FILE*) {
         line.rewriteKept("trep: 96%");
         line.say("trep: Finished\n");
         line.say("trep: no line to end\n");
       },
       "\rtrep: 96%\ntrep: Finished\ntrep: no line to end\n"},
      {"notices nest: the line waits for the last",
       [](TerminalLine& line, FILE*) {
         TerminalLine::Notice outer(line);
         {
           TerminalLine::Notice inner(line);
         }
         line.rewrite("trep: hidden");
       },
       ""},
      {"lines of their own end an open line first",
       [](TerminalLine& line, FILE*) {
         line.rewrite("trep: 1%");
         EXPECT_TRUE(line.printLine("trep: segment 2 of 3"));
       },
       "\rtrep: 1%\033[K\r\033[Ktrep: segment 2 of 3\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(written([&c](TerminalLine& line, FILE* out) { c.write(line, out); }), c.bytes)
        << c.name;
}

// One thread draws as fast as it can while another asks: every question
// starts a line of its own, whatever the two threads' order.
TEST(TerminalLineTest, AQuestionFromAnotherThreadStartsItsOwnLine) {
  const std::string bytes = written([](TerminalLine& line, FILE* out) {
    std::atomic<bool> asking{true};
    std::atomic<int> draws{0};
    std::thread drawer([&] {
      for (int i = 0; asking; ++i) {
        line.rewrite("trep: segment 1 of 2  " + std::to_string(i % 100) + "%");
        ++draws;
      }
    });
    for (int i = 0; i < 200; ++i) {
      // A few redraws between two questions, so the two threads meet.
      for (const int from = draws; draws < from + 3;) std::this_thread::yield();
      TerminalLine::Notice open(line);
      std::fputs("Q", out);
      std::this_thread::yield();
      std::fputs("?\n", out);
    }
    asking = false;
    drawer.join();
  });
  int questions = 0;
  for (std::size_t at = bytes.find("Q?"); at != std::string::npos; at = bytes.find("Q?", at + 1)) {
    ++questions;
    const bool lineStart = at == 0 || bytes[at - 1] == '\n' ||
                           (at >= 4 && bytes.compare(at - 4, 4, "\r\033[K") == 0);
    EXPECT_TRUE(lineStart) << bytes.substr(at < 40 ? 0 : at - 40, 42);
  }
  EXPECT_EQ(questions, 200);
}

}  // namespace
}  // namespace trep
