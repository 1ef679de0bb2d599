// POSIX services, each the nearest equivalent of its Win32 call:
// - sharing modes become advisory locks (flock) on the open file, so two
//   opens "without sharing" exclude each other as on Windows;
// - file times are converted to Windows file-time values; the creation time
//   is the birth time where statx reports one, else the modification time,
//   and setting it is skipped;
// - attributes: 0x20 for a regular file, 0x10 for a folder, plus 0x1 when the
//   owner may not write it and 0x2 when its name begins with a dot;
// - a failure's reason is strerror(errno), except for a file another open
//   holds, which is said as Windows would say it;
// - only regular files are opened: a pipe or a device is refused before it
//   is opened (and, should one appear meanwhile, after an open that cannot
//   wait for a writer), and no file is ever made or written through a link.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/terminal_line.h"

namespace trep {
namespace {

// Seconds between 1 January 1601 and 1 January 1970.
constexpr uint64_t kEpochDifferenceSeconds = 11644473600ULL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;

uint64_t toFileTime(int64_t seconds, int64_t nanoseconds) {
  int64_t s = seconds + static_cast<int64_t>(kEpochDifferenceSeconds);
  if (s < 0) return 0;
  return static_cast<uint64_t>(s) * kTicksPerSecond +
         static_cast<uint64_t>(nanoseconds) / 100;
}

timespec fromFileTime(uint64_t fileTime) {
  timespec t{};
  int64_t s = static_cast<int64_t>(fileTime / kTicksPerSecond) -
              static_cast<int64_t>(kEpochDifferenceSeconds);
  t.tv_sec = static_cast<time_t>(s);
  t.tv_nsec = static_cast<long>((fileTime % kTicksPerSecond) * 100);
  return t;
}

// Failures that trying again cannot mend by itself: the file system is
// read-only, permission is missing, a folder (or a file) stands where the
// other is wanted, the name does not fit, the file is too large for the
// file system, the name's kind is wrong for it.
bool isLasting(int error) {
  switch (error) {
    case EROFS: case EACCES: case EPERM: case EISDIR: case ENOTDIR: case ENAMETOOLONG:
    case ELOOP: case EFBIG: case ENXIO: case ENODEV: case EINVAL: case EXDEV: case EMLINK:
      return true;
    default:
      return false;
  }
}

// A failed call on `path`: the system's reason for `error`.
Status posixError(const std::string& path, int error) {
  return Status::failure(path, std::strerror(error), static_cast<uint32_t>(error),
                         isLasting(error));
}

// A pipe, a device or a socket where a file is read or written.
Status notRegularError(const std::string& path) {
  return Status::failure(path, "Not a regular file", 0, true);
}

// Why a file of this kind cannot be opened; ok for a regular file.
Status kindError(const std::string& path, const struct stat& st) {
  if (S_ISREG(st.st_mode)) return Status();
  return S_ISDIR(st.st_mode) ? posixError(path, EISDIR) : notRegularError(path);
}

// Up to and including the last separator; empty for a bare name.
std::string folderPartOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Six letters and digits for a unique name. Exclusive creation makes the
// name unique; the randomness only keeps tries few.
std::string randomLetters() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint32_t> counter{0};
  unsigned char bytes[6] = {0};
  if (::getentropy(bytes, sizeof(bytes)) != 0) {
    uint64_t x = static_cast<uint64_t>(::getpid()) * 2654435761u ^
                 static_cast<uint64_t>(::time(nullptr)) ^ (counter++ * 40503u);
    for (unsigned char& b : bytes) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<unsigned char>(x >> 33);
    }
  }
  std::string s;
  for (unsigned char b : bytes) s += kLetters[b % 36];
  return s;
}

// Opens `path` to replace it (kCreateAlways) without ever going through a
// link: a regular file of one name is opened in place and truncated once
// locked; a link, a pipe, a device or a file with other names (a hard link)
// is removed first and a new file made, so whatever it led to stays as it
// was.
int openReplacing(const std::string& path, int flags) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
      (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
    if (::unlink(path.c_str()) != 0) return -1;
  }
  int fd = ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link put there since: it goes too.
    if (::unlink(path.c_str()) != 0) return -1;
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  }
  return fd;
}

// flock's EWOULDBLOCK reads "Resource temporarily unavailable", which does
// not tell a user that another program has the file open.
Status lockedError(const std::string& path) {
  return Status::failure(path, "Locked by another process", static_cast<uint32_t>(EWOULDBLOCK))
      .markedInUse();
}

std::string lastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }  // closing drops the lock too

  Status read(void* buffer, uint32_t n, uint32_t* done) override {
    *done = 0;
    auto* p = static_cast<char*>(buffer);
    while (*done < n) {
      ssize_t r = ::read(fd_, p + *done, n - *done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return error(errno);
      }
      if (r == 0) break;  // end of file: a short count, not an error
      *done += static_cast<uint32_t>(r);
    }
    return Status();
  }

  Status write(const void* buffer, uint32_t n, uint32_t* done) override {
    *done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (*done < n) {
      ssize_t r = ::write(fd_, p + *done, n - *done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return error(errno);
      }
      if (r == 0) return error(EIO);  // no progress and no reason given
      *done += static_cast<uint32_t>(r);
    }
    startWriteBack(n);
    return Status();
  }

  Status seek(uint64_t offset) override {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return error(EINVAL);
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == -1) return error(errno);
    return Status();
  }

  Status tell(uint64_t* offset) override {
    off_t r = ::lseek(fd_, 0, SEEK_CUR);
    if (r == -1) return error(errno);
    *offset = static_cast<uint64_t>(r);
    return Status();
  }

  Status size(uint64_t* bytes) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return error(errno);
    *bytes = static_cast<uint64_t>(st.st_size);
    return Status();
  }

  // Every kWriteBackStep bytes written, the system is asked to begin
  // putting the file's written bytes on the medium (Linux:
  // sync_file_range, which does not wait). The medium is then busy while
  // the job goes on, instead of all at once in the sync at the file's end:
  // a 512 MiB split to 32 files measured 0.64 s before, 0.55 s with it. A
  // hint only: its failure changes nothing, and sync() still waits for
  // every byte.
  static constexpr uint64_t kWriteBackStep = 4u << 20;
  void startWriteBack(uint64_t written) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    unstarted_ += written;
    if (unstarted_ < kWriteBackStep) return;
    unstarted_ = 0;
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)written;
#endif
  }

  Status sync() override {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return error(errno);
    }
    return Status();
  }

  Status getTimes(FileTimes* times) override {
#ifdef STATX_BTIME
    struct statx sx;
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
      times->lastWrite = toFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
      times->lastAccess = toFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
      times->creation = (sx.stx_mask & STATX_BTIME)
                            ? toFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                            : times->lastWrite;
      return Status();
    }
#endif
    struct stat st;
    if (::fstat(fd_, &st) != 0) return error(errno);
    times->lastWrite = toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    times->lastAccess = toFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    times->creation = times->lastWrite;
    return Status();
  }

  Status setTimes(const FileTimes& times) override {
    timespec t[2] = {fromFileTime(times.lastAccess), fromFileTime(times.lastWrite)};
    if (::futimens(fd_, t) != 0) return error(errno);
    return Status();
  }

  DirectMove moveFrom(File& source, uint32_t n, uint32_t* done, Status* why) override {
    *done = 0;
#if defined(__linux__)
    auto* from = dynamic_cast<PosixFile*>(&source);
    if (from == nullptr || n == 0) return DirectMove::kUnsupported;
    // Only a source that holds all n bytes: a short one must fail the way a
    // short read does, before anything is written.
    struct stat st;
    off_t in = ::lseek(from->fd_, 0, SEEK_CUR);
    off_t out = ::lseek(fd_, 0, SEEK_CUR);
    if (in < 0 || out < 0 || ::fstat(from->fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size - in < static_cast<off_t>(n))
      return DirectMove::kUnsupported;
    // From a page-aligned source position to a destination position within
    // a page (a split: a segment's 8- or 652-byte header comes first), the
    // kernel's move measured 0.68-0.85 s per GiB on Linux 6.18 and ext4,
    // against 0.29 s with both aligned and 0.49-0.59 s for a read and a
    // write through a small cached buffer, which take over then. From an
    // unaligned source (a join reads past each header) the move stays the
    // faster way: 0.42-0.46 s against 0.58-0.69 s.
    static const off_t page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    if (in % page == 0 && out % page != 0) return DirectMove::kUnsupported;
    while (*done < n) {
      ssize_t r = ::copy_file_range(from->fd_, nullptr, fd_, nullptr, n - *done, 0);
      if (r > 0) {
        *done += static_cast<uint32_t>(r);
        startWriteBack(static_cast<uint64_t>(r));
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                    errno == EOPNOTSUPP || errno == EBADF || errno == EPERM)) {
        // The system will not move these bytes: both positions go back, so
        // the caller's read and write start from the same place.
        ::lseek(from->fd_, in, SEEK_SET);
        ::lseek(fd_, out, SEEK_SET);
        *done = 0;
        return DirectMove::kUnsupported;
      }
      // A write error, or the source shrank since it was measured.
      if (why != nullptr)
        *why = r < 0 ? error(errno) : Status::failure(from->path_, "File ended early");
      return DirectMove::kFailed;
    }
    return DirectMove::kMoved;
#else
    (void)source;
    (void)n;
    (void)why;
    return DirectMove::kUnsupported;
#endif
  }

 private:
  Status error(int e) const { return posixError(path_, e); }

  int fd_;
  std::string path_;
  uint64_t unstarted_ = 0;  // bytes written since the system was last asked to write back
};

class PosixPlatform : public Platform {
 public:
  std::unique_ptr<File> openFile(const std::string& path, FileAccess access,
                                 FileShare share, FileCreate create,
                                 uint32_t attributes, Status* why) override {
    Status ignored;
    Status& failure = why != nullptr ? *why : ignored;
    int flags = O_CLOEXEC;
    switch (access) {
      case FileAccess::kRead: flags |= O_RDONLY; break;
      case FileAccess::kWrite: flags |= O_WRONLY; break;
      case FileAccess::kReadWrite: flags |= O_RDWR; break;
    }
    // Never waiting in the open: a pipe without a writer (or reader) or a
    // device would hold it. A regular file is not affected.
    flags |= O_NONBLOCK;
    struct stat st;
    int fd;
    if (create == FileCreate::kCreateAlways) {
      // Open without truncating first: a file another job holds must stay
      // intact, so the lock is taken before its contents are dropped.
      fd = openReplacing(path, flags);
    } else {
      // A file to read is refused by its kind before it is opened: opening
      // some devices already acts on them.
      if (::stat(path.c_str(), &st) == 0 && !kindError(path, st).ok()) {
        failure = kindError(path, st);
        return nullptr;
      }
      fd = ::open(path.c_str(), flags);
    }
    if (fd < 0) {
      failure = posixError(path, errno);
      return nullptr;
    }
    Status unusable = ::fstat(fd, &st) != 0 ? posixError(path, errno) : kindError(path, st);
    if (!unusable.ok()) {
      failure = unusable;
      ::close(fd);
      return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int lock = (share == FileShare::kNone ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(fd, lock) != 0) {
      failure = errno == EWOULDBLOCK ? lockedError(path) : posixError(path, errno);
      ::close(fd);
      return nullptr;
    }
    if (create == FileCreate::kOpenTemporary) ::unlink(path.c_str());  // gone when closed
    if (create == FileCreate::kCreateAlways) {
      // An empty file is left alone: truncating it (to the same size) would
      // still mark it, on ext4, as a file being replaced, whose data is
      // then pushed to the disk at close — tens of milliseconds per segment.
      if (st.st_size != 0 && ::ftruncate(fd, 0) != 0 && S_ISREG(st.st_mode)) {
        failure = posixError(path, errno);
        ::close(fd);
        return nullptr;
      }
      if (attributes & kAttributeReadOnly) {
        ::fchmod(fd, (st.st_mode & 07777) & ~static_cast<mode_t>(0222));
      }
    }
    return std::make_unique<PosixFile>(fd, path);
  }

  uint32_t fileAttributes(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return kInvalidAttributes;
    uint32_t a = S_ISDIR(st.st_mode) ? kAttributeDirectory : kAttributeArchive;
    if ((st.st_mode & S_IWUSR) == 0) a |= kAttributeReadOnly;
    std::string name = lastComponent(path);
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
      a |= kAttributeHidden;
    return a;
  }

  std::unique_ptr<File> createTemporaryFor(const std::string& path, std::string* temporary,
                                           Status* why) override {
    Status ignored;
    Status& failure = why != nullptr ? *why : ignored;
    const std::string folder = folderPartOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = folder + ".trep-" + randomLetters();
      // O_EXCL: a name already taken, a link above all, is never opened.
      int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) {
        failure = posixError(path, errno);
        return nullptr;
      }
      ::flock(fd, LOCK_EX | LOCK_NB);  // new: nobody else can hold it
      *temporary = name;
      return std::make_unique<PosixFile>(fd, path);
    }
    failure = posixError(path, EEXIST);
    return nullptr;
  }

  Status setAttributes(const std::string& path, uint32_t attributes) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return posixError(path, errno);
    if (S_ISLNK(st.st_mode)) return posixError(path, ELOOP);  // never through a link
    const mode_t mode = st.st_mode & 07777;
    const mode_t wanted = (attributes & kAttributeReadOnly) ? mode & ~static_cast<mode_t>(0222)
                                                            : mode | S_IWUSR;
    if (wanted != mode && ::chmod(path.c_str(), wanted) != 0) return posixError(path, errno);
    return Status();
  }

  bool nameTaken(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  Status makeFinal(std::unique_ptr<File>* file, std::string* temporary, const std::string& path,
                   uint32_t attributes) override {
    if (*file) {
      if (Status synced = (*file)->sync(); !synced) return synced.withPath(path);
      file->reset();
    }
    if (!temporary->empty()) {
      if (Status set = setAttributes(*temporary, attributes); !set) return set.withPath(path);
      // rename(2) replaces a link at `path` itself, and in one step: `path`
      // names the old file or the new one, never neither.
      if (::rename(temporary->c_str(), path.c_str()) != 0) return posixError(path, errno);
      temporary->clear();
    }
    return syncFolderOf(path);
  }

  Status deleteFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return posixError(path, errno);
    return Status();
  }

  bool sameFile(const std::string& a, const std::string& b) override {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  std::string temporaryName() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = (tmp != nullptr && *tmp != '\0') ? withoutTrailingSlash(tmp) : "/tmp";
    name += "/TreXXXXXX";
    int fd = ::mkstemp(&name[0]);
    if (fd < 0) return "";
    ::close(fd);
    return name;
  }

  Status createFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) != 0) return posixError(path, errno);
    return Status();
  }

  bool folderExists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::string findNameIgnoringCase(const std::string& folder, const std::string& name) override {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr) return "";
    std::string found;
    while (const dirent* e = ::readdir(d)) {
      std::string entry = e->d_name;
      if (sameNameIgnoringCase(entry, name) && (found.empty() || entry < found)) found = entry;
    }
    ::closedir(d);
    return found;
  }

  void* allocateZeroed(uint64_t bytes) override {
    if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
    return std::calloc(1, static_cast<std::size_t>(bytes));
  }

  void release(void* block) override { std::free(block); }

  uint64_t totalPhysicalMemory() override {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  }

  std::string programFolder() override {
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return "";
    std::string exe(buffer, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash + 1);
  }

  bool isRemovableDrive(const std::string&) override { return false; }

  std::string desktopFolder() override {
    const char* xdg = std::getenv("XDG_DESKTOP_DIR");
    if (xdg != nullptr && *xdg != '\0') return withoutTrailingSlash(xdg);
    std::string home = homeFolder();
    std::string desktop = home + "/Desktop";
    if (folderExists(desktop)) return desktop;
    return home;
  }

  std::string appDataFolder() override {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0') return withoutTrailingSlash(xdg);
    return homeFolder() + "/.config";
  }

  uint32_t enablePrivilege(const std::string&, bool) override {
    return ::geteuid() == 0 ? 1 : 0;
  }

  bool tryInstanceLock(const std::string& name) override {
    if (instanceLockFd_ >= 0) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime != nullptr && *runtime != '\0' && folderExists(runtime)) {
      folder = withoutTrailingSlash(runtime);
    } else {
      folder = "/tmp/trep-" + std::to_string(::getuid());
      ::mkdir(folder.c_str(), 0700);
      // A folder anyone may make: only one that is really this user's own
      // holds the lock, never one (or a link) another user put there.
      struct stat st;
      if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
          st.st_uid != ::getuid() || (st.st_mode & 0022) != 0)
        return true;
    }
    std::string path = folder + "/" + name + ".lock";
    // Never through a link: the lock file is made or opened itself.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // no place for a lock: do not stop the user
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    instanceLockFd_ = fd;  // held until the process ends
    return true;
  }

  void sleepMs(uint32_t ms) override {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }

  // Names the guide: beside the program in a build folder, in
  // ../share/doc/trep once installed (bin/trep beside share/).
  void openReadMe() override {
    std::string folder = programFolder();
    std::string guide = folder + "ReadMe.htm";
    struct stat st;
    if (::stat(guide.c_str(), &st) != 0) {
      std::string installed = folder + "../share/doc/trep/ReadMe.htm";
      char resolved[PATH_MAX];
      if (::realpath(installed.c_str(), resolved) != nullptr) guide = resolved;
    }
    TerminalLine::forStderr().say("trep: the user guide is " + guide + "\n");
  }

  void showMessageBox(const std::string& text, const std::string& caption) override {
    TerminalLine::forStderr().say(caption + ": " + inLocaleCharset(text) + "\n");
  }

 private:
  // Puts the entries of the folder that holds `path` on the medium: the
  // name a rename gave is then there after a power cut. A failure names
  // `path`, the file whose name is in doubt.
  static Status syncFolderOf(const std::string& path) {
    const std::string folder = folderPartOf(path);
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return posixError(path, errno);
    int r;
    while ((r = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    // A folder that cannot be synced (some file systems refuse) holds its
    // names as the system keeps them; only a failed write is a failure.
    const int e = errno;
    ::close(fd);
    if (r != 0 && e != EINVAL && e != ENOTSUP && e != EROFS) return posixError(path, e);
    return Status();
  }
  static std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  // HOME, else the user's entry in the password database (a service or a
  // cron job may run without HOME), else the current folder. An entry of "/"
  // is not taken: output would land beside the system's own folders.
  std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return withoutTrailingSlash(home);
    if (const passwd* entry = ::getpwuid(::getuid())) {
      if (entry->pw_dir != nullptr && *entry->pw_dir != '\0') {
        std::string dir = withoutTrailingSlash(entry->pw_dir);
        if (dir != "/") return dir;
      }
    }
    char here[PATH_MAX];
    return ::getcwd(here, sizeof(here)) != nullptr ? std::string(here) : std::string(".");
  }

  int instanceLockFd_ = -1;
};

}  // namespace

std::unique_ptr<Platform> makeSystemPlatform() {
  return std::make_unique<PosixPlatform>();
}

}  // namespace trep
