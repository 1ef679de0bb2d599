// Standard input and output as the files a split reads and a join writes.
#ifndef TREP_APP_UNIX_STANDARD_STREAMS_H_
#define TREP_APP_UNIX_STANDARD_STREAMS_H_

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/checksum.h"
#include "platform/platform.h"

namespace trep {

// Standard output as the file a join writes: bytes go out as they come, and
// their count and checksum are kept for the checks at the end.
class StandardOutput : public File {
 public:
  explicit StandardOutput(uint64_t expected) : crc_(expected) {}
  Status read(void*, uint32_t, uint32_t* done) override {
    *done = 0;
    return failure(EBADF);
  }
  Status write(const void* buffer, uint32_t n, uint32_t* done) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    uint32_t put = 0;
    while (put < n) {
      ssize_t r = ::write(STDOUT_FILENO, p + put, n - put);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        *done = put;
        crc_.add(p, put);
        if (r < 0 && errno == EPIPE) readerGone_ = true;
        return failure(r < 0 ? errno : EIO);
      }
      put += static_cast<uint32_t>(r);
    }
    crc_.add(p, n);
    *done = n;
    return Status();
  }
  Status seek(uint64_t) override { return failure(ESPIPE); }
  Status tell(uint64_t*) override { return failure(ESPIPE); }
  Status size(uint64_t*) override { return failure(ESPIPE); }
  Status getTimes(FileTimes*) override { return failure(ESPIPE); }
  Status setTimes(const FileTimes&) override { return failure(ESPIPE); }
  const CrcStream& crc() const { return crc_; }
  // The reader closed its end (head -c, a pager that quit): nobody wants
  // the rest.
  bool readerGone() const { return readerGone_; }

 private:
  static Status failure(int error) {
    // Nobody reads any more (a closed pipe) or the disk behind it is full:
    // trying again would only fail again.
    return Status::failure("standard output", std::strerror(error), static_cast<uint32_t>(error),
                           true);
  }
  CrcStream crc_;
  std::atomic<bool> readerGone_{false};  // set by the job's thread, read by the answerer's
};

// Standard input as the file a split reads: bytes as they come, once.
class StandardInput : public File {
 public:
  Status read(void* buffer, uint32_t n, uint32_t* done) override {
    *done = 0;
    for (;;) {
      // A writer that sends nothing must not keep a stopped split waiting:
      // the wait ends when a signal asks the program to end.
      pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupts::wakeFd(), POLLIN, 0}};
      if (::poll(p, p[1].fd >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
      } else if (p[1].fd >= 0 && p[1].revents != 0) {
        return Status::failure("standard input", "Interrupted", EINTR);
      }
      ssize_t r = ::read(STDIN_FILENO, buffer, n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0)
        return Status::failure("standard input", std::strerror(errno),
                               static_cast<uint32_t>(errno), true);
      *done = static_cast<uint32_t>(r);
      return Status();
    }
  }
  Status write(const void*, uint32_t, uint32_t* done) override {
    *done = 0;
    return unseekable();
  }
  Status seek(uint64_t) override { return unseekable(); }
  Status tell(uint64_t*) override { return unseekable(); }
  Status size(uint64_t*) override { return unseekable(); }
  Status getTimes(FileTimes*) override { return unseekable(); }
  Status setTimes(const FileTimes&) override { return unseekable(); }

 private:
  static Status unseekable() {
    return Status::failure("standard input", std::strerror(ESPIPE), ESPIPE, true);
  }
};

}  // namespace trep

#endif  // TREP_APP_UNIX_STANDARD_STREAMS_H_
