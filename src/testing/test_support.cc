/*
 * Provides the helpers behind the unit tests: hex digests, self-removing temporary folders,
 * whole-file reads and writes on UTF-8 paths, reproducible byte patterns, and FaultyPlatform.
 * FaultyPlatform passes every call on to the system platform, but first consults hooks and
 * switches that the test sets. Each file it opens or creates is wrapped in a FaultyFile that holds
 * pointers to the platform's beforeWrite and beforeSync, so hooks set after opening still apply.
 * madeFor maps each temporary file to its final name, and files are reported to the hooks under
 * that final name. madeFor and allocationRequests each have their own mutex because helper threads
 * reach them.
 */
#include "testing/test_support.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace trep {
namespace testing {

std::string hexOf(const Md5Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t v : digest) {
    // The high nibble comes first, so byte 0x3a becomes "3a".
    s += kDigits[v >> 4];
    s += kDigits[v & 15];
  }
  return s;
}

namespace fs = std::filesystem;

TempDir::TempDir() {
  // The counter keeps names apart within one process even if random_device repeats; the loop
  // retries until create_directory makes a folder that did not exist.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() /
                 ("trep-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Files a test made read-only must be removable.
  for (auto& e : fs::recursive_directory_iterator(path_, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
  return path_ + kPathSeparator + name;
}

std::string nativePath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = kPathSeparator;
  return path;
}

// Paths are UTF-8, as everywhere in the program: u8path opens them wide on
// Windows, so tests of names beyond ASCII run there too.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // trunc replaces any earlier content; failures are not reported.
  std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  // Any error counts as the file not existing.
  return fs::exists(fs::u8path(path), ec);
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing folder sets ec and leaves the list empty.
  for (auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> patternBytes(std::size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // The seed is spread by a multiplier before the linear congruential steps; seed 0 starts x at
  // 12345. Each byte is bits 16 to 23 of the next state.
  uint32_t x = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, std::size_t from, std::size_t n) {
  // Needs from + n <= v.size(); the bounds are not checked.
  return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                              v.begin() + static_cast<std::ptrdiff_t>(from + n));
}

namespace {

class FaultyFile : public FileWrapper {
 public:
  FaultyFile(std::unique_ptr<File> real, std::string path,
             std::function<bool(const std::string&, uint32_t)>* beforeWrite,
             std::function<Status(const std::string&)>* beforeSync)
      : FileWrapper(std::move(real)),
        path_(std::move(path)),
        beforeWrite_(beforeWrite),
        beforeSync_(beforeSync) {}
  Status sync() override {
    if (*beforeSync_) {
      Status refused = (*beforeSync_)(path_);
      if (!refused.ok()) return refused;
    }
    return FileWrapper::sync();
  }
  Status write(const void* b, uint32_t n, uint32_t* d) override {
    // Bytes that moveFrom already let through pass without asking beforeWrite. For example, after
    // an unsupported move of 100 bytes, writes of 60 and then 40 pass. A later write of 10, or any
    // write larger than what remains, asks the hook and clears the allowance. A zero-byte write is
    // never pre-approved.
    bool approved = approvedBytes_ >= n && n != 0;
    approvedBytes_ = approved ? approvedBytes_ - n : 0;
    if (!approved && *beforeWrite_ && !(*beforeWrite_)(path_, n)) {
      *d = 0;
      return Status::failure(path_, kInjectedFailure);
    }
    return FileWrapper::write(b, n, d);
  }
  // A move writes like a write: the same fault refuses it before anything
  // is written. The real file moves from the real file behind `source`.
  // When the real file cannot move them, the caller writes the same n bytes
  // next, in one write or several: they were already let through here and
  // are not asked for again.
  DirectMove moveFrom(File& source, uint32_t n, uint32_t* d, Status* why) override {
    // Clears any allowance left over from an earlier fallback, so it cannot excuse later writes.
    approvedBytes_ = 0;
    if (*beforeWrite_ && !(*beforeWrite_)(path_, n)) {
      *d = 0;
      if (why != nullptr) *why = Status::failure(path_, kInjectedFailure);
      return DirectMove::kFailed;
    }
    DirectMove r = FileWrapper::moveFrom(source, n, d, why);
    // Only on kUnsupported does the caller write these n bytes itself, so only then are they
    // approved ahead.
    if (r == DirectMove::kUnsupported) approvedBytes_ = n;
    return r;
  }

 private:
  uint32_t approvedBytes_ = 0;  // of writes already let through by moveFrom
  std::string path_;
  std::function<bool(const std::string&, uint32_t)>* beforeWrite_;
  std::function<Status(const std::string&)>* beforeSync_;
};

}  // namespace

FaultyPlatform::FaultyPlatform() : PlatformWrapper(makeSystemPlatform()) {}

std::unique_ptr<File> FaultyPlatform::openFile(const std::string& path, FileAccess access,
                                               FileShare share, FileCreate create,
                                               uint32_t attributes, Status* why) {
  // A refusal is returned before the real open, so no file is opened or created.
  if (beforeOpen) {
    Status refused = beforeOpen(path);
    if (!refused.ok()) {
      if (why != nullptr) *why = refused;
      return nullptr;
    }
  }
  std::unique_ptr<File> f = target().openFile(path, access, share, create, attributes, why);
  if (!f) return nullptr;
  // A temporary file opened again by its own name is reported to the hooks under the name it is
  // made for.
  std::string madeForPath = path;
  {
    std::lock_guard<std::mutex> lock(madeForMutex_);
    auto made = madeFor.find(path);
    if (made != madeFor.end()) madeForPath = made->second;
  }
  return std::make_unique<FaultyFile>(std::move(f), madeForPath, &beforeWrite, &beforeSync);
}

std::unique_ptr<File> FaultyPlatform::createTemporaryFor(const std::string& path,
                                                         std::string* temporary, Status* why) {
  if (beforeCreate) {
    Status refused = beforeCreate(path);
    if (!refused.ok()) {
      if (why != nullptr) *why = refused;
      return nullptr;
    }
  }
  std::unique_ptr<File> f = target().createTemporaryFor(path, temporary, why);
  if (!f) return nullptr;
  {
    std::lock_guard<std::mutex> lock(madeForMutex_);
    // This entry lets a later openFile of the temporary name find its final name.
    madeFor[*temporary] = path;
  }
  return std::make_unique<FaultyFile>(std::move(f), path, &beforeWrite, &beforeSync);
}

Status FaultyPlatform::makeFinal(std::unique_ptr<File>* file, std::string* temporary,
                                 const std::string& path, uint32_t attributes) {
  // Recorded first, so calls that the hooks refuse are also listed.
  madeFinal.push_back(path);
  if (beforeReplace && !temporary->empty()) {
    // The steps before the rename, as the system's call takes them.
    if (*file) {
      // Syncing through the FaultyFile lets beforeSync refuse here. The file is then closed before
      // beforeReplace runs, in the same order the system call takes these steps.
      if (Status synced = (*file)->sync(); !synced) return synced.withPath(path);
      file->reset();
    }
    // Returning before the real rename leaves the file under its temporary name.
    if (Status refused = beforeReplace(path); !refused.ok()) return refused;
  }
  return target().makeFinal(file, temporary, path, attributes);
}

void* FaultyPlatform::allocateZeroed(uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(allocationMutex_);
    // Every request is recorded, including those refused below.
    allocationRequests.push_back(bytes);
  }
  if (failAllAllocations) return nullptr;
  // A threshold of 0 disables the size check.
  if (failAllocationsAbove != 0 && bytes > failAllocationsAbove) return nullptr;
  return target().allocateZeroed(bytes);
}

}  // namespace testing
}  // namespace trep
