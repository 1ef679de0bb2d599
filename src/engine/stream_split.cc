// The split of a stream (trep's standard input): its length is known only
// when it ends. Segments are written as the bytes come; segment 0001 keeps
// its temporary name until the end, when its full header (count, size,
// checksum) is written and it takes its name. Recovery files, which need
// the whole series, are made afterwards from the segments on disk.
#include <algorithm>
#include <memory>
#include <string>

#include "engine/checksum.h"
#include "engine/copy_loop.h"
#include "engine/naming.h"
#include "engine/recovery_job.h"
#include "engine/segment_format.h"
#include "platform/platform_wrapper.h"

namespace trep {
namespace {

// The payloads of a series just written, read as the one file they were
// cut from: what the recovery writer and the checksum read back.
class SeriesPayload : public File {
 public:
  // `first`: segment 0001 already open (before it has its name), or null:
  // it is opened by its name.
  SeriesPayload(Platform& platform, std::string prefix, File* first, uint64_t payload,
                uint64_t total)
      : platform_(platform), prefix_(std::move(prefix)), first_(first), payload_(payload),
        total_(total) {}
  Status read(void* buffer, uint32_t n, uint32_t* done) override {
    *done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (*done < n && position_ < total_) {
      const uint32_t segment = static_cast<uint32_t>(position_ / payload_) + 1;
      const uint64_t within = position_ % payload_;
      File* file = nullptr;
      if (segment == 1 && first_ != nullptr) {
        file = first_;
      } else {
        if (segment != openSegment_) {
          Status why;
          file_ = platform_.openFile(segmentPath(prefix_, segment), FileAccess::kRead,
                                     FileShare::kRead, FileCreate::kOpenExisting,
                                     kAttributeNormal, &why);
          if (!file_) return why;
          openSegment_ = segment;
        }
        file = file_.get();
      }
      Status sought = file->seek(segmentHeaderBytes(segment) + within);
      if (!sought) return sought;
      const uint64_t left = std::min<uint64_t>(payload_ - within, total_ - position_);
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(n - *done, left));
      uint32_t got = 0;
      Status read = file->read(out + *done, want, &got);
      if (!read) return read;
      if (got == 0) break;  // a segment shorter than written: the caller sees fewer bytes
      *done += got;
      position_ += got;
    }
    return Status();
  }
  Status write(const void*, uint32_t, uint32_t* done) override {
    *done = 0;
    return Status::failure(prefix_, "Not writable", 0, true);
  }
  Status seek(uint64_t offset) override {
    position_ = offset;
    return Status();
  }
  Status tell(uint64_t* offset) override {
    *offset = position_;
    return Status();
  }
  Status size(uint64_t* bytes) override {
    *bytes = total_;
    return Status();
  }
  Status getTimes(FileTimes*) override { return Status(); }
  Status setTimes(const FileTimes&) override { return Status(); }

 private:
  Platform& platform_;
  std::string prefix_;
  File* first_;
  uint64_t payload_;
  uint64_t total_;
  uint64_t position_ = 0;
  uint32_t openSegment_ = 0;
  std::unique_ptr<File> file_;
};

// The platform the recovery writer sees: the split's source path opens
// the series' payloads.
// Its notices are the job's: they go to the target's answerer (the user, or
// --force), never to the safe answer of a wrapper nobody listens to.
class PayloadPlatform : public PlatformWrapper, private NoticeAnswerer {
 public:
  PayloadPlatform(Platform& target, std::string source, std::function<std::unique_ptr<File>()> open)
      : PlatformWrapper(&target), source_(std::move(source)), open_(std::move(open)) {
    setNoticeAnswerer(this);
  }
  ~PayloadPlatform() override { setNoticeAnswerer(nullptr); }
  std::unique_ptr<File> openFile(const std::string& path, FileAccess access, FileShare share,
                                 FileCreate create, uint32_t attributes,
                                 Status* why) override {
    if (path == source_ && access == FileAccess::kRead) return open_();
    return PlatformWrapper::openFile(path, access, share, create, attributes, why);
  }

 private:
  uint32_t answer(const NoticeParameters& notice) override { return target().raiseNotice(notice); }

  std::string source_;
  std::function<std::unique_ptr<File>()> open_;
};

// Up to n bytes from the stream; fewer only where it ends. False when a
// read failed (the reason is then in *why).
bool readUpTo(File* input, uint8_t* buffer, uint32_t n, uint32_t* got, Status* why) {
  *got = 0;
  while (*got < n) {
    uint32_t now = 0;
    *why = input->read(buffer + *got, n - *got, &now);
    if (!*why) return false;
    if (now == 0) break;
    *got += now;
  }
  return true;
}

// Recovery files for the series just written, from its segments on disk.
void writeStreamRecovery(JobContext& ctx, const std::string& prefix) {
  JobSettings& job = ctx.job;
  const uint64_t payload = job.segmentSize;
  const uint32_t count = job.segmentCount;
  const uint64_t total = job.fileSize;
  auto open = [&ctx, prefix, payload, total]() -> std::unique_ptr<File> {
    return std::make_unique<SeriesPayload>(ctx.platform, prefix, nullptr, payload, total);
  };
  PayloadPlatform platform(ctx.platform, job.sourcePath.str(), open);
  JobContext rctx{job, ctx.options, platform, ctx.planning, ctx.events};
  rctx.recoveryMemory = ctx.recoveryMemory;
  std::unique_ptr<SplitRecovery> recovery = startSplitRecovery(rctx);
  if (jobAborted(job) || !recovery) return;
  std::unique_ptr<File> series = open();
  for (uint32_t n = 1; n <= count && !jobAborted(job); ++n) {
    job.currentSegment = n;
    if (ctx.events) ctx.events->enterPhase({JobPhase::kRecoveryData, n, count});
    const uint64_t length = segmentPayloadBytes(n, payload, total);
    series->seek(payload * (n - 1));
    for (uint64_t at = 0; at < length;) {
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(job.workBufferSize, length - at));
      uint32_t got = 0;
      Status why = series->read(job.workBuffer, want, &got);
      if (!why || got != want) {
        ctx.lastFailure = why;
        if (raiseFailureNotice(ctx, "The segment " + segmentPath(prefix, n) +
                                        " cannot be read back for the recovery files.",
                               kOk, kOpenReadMe, why) == kLowerButton)
          ctx.platform.openReadMe();
        job.jobResult = kResultAborted;
        return;
      }
      recovery->copied(at, job.workBuffer, got);
      at += got;
    }
  }
  writeRecoveryFiles(rctx, recovery.get());
}

}  // namespace

namespace {

// A split of a stream as it goes: what is written so far.
struct StreamSplit {
  StreamSplit(JobContext& c, std::string p, uint32_t atATime)
      : ctx(c), prefix(std::move(p)), payload(c.job.segmentSize), piece(atATime) {}
  JobContext& ctx;
  const std::string prefix;
  const uint64_t payload;  // bytes of every segment but the last
  const uint32_t piece;    // bytes taken from the stream at a time
  CrcStream crc;
  std::unique_ptr<OutputFile> first;  // segment 0001, named at the end
  uint64_t total = 0;                 // bytes read from the stream
  uint32_t n = 0;                     // segments begun
  uint32_t completed = 0;             // segments 2 .. completed have their names
  bool ended = false;                 // the stream ended inside segment n
};

bool readFromStream(StreamSplit& s, uint32_t want, uint32_t* got) {
  Status why;
  if (readUpTo(s.ctx.streamInput, s.ctx.job.workBuffer, want, got, &why)) return true;
  s.ctx.lastFailure = why;
  s.ctx.job.jobResult = kResultAborted;
  return false;
}

// Segment n, from the `got` bytes already read on: its header (0001's
// blank, written again at the end), then payload until it is full or the
// stream ends. False when the job ends here (aborted, or a segment past
// 9999).
bool writeStreamSegment(StreamSplit& s, uint32_t got) {
  JobContext& ctx = s.ctx;
  JobSettings& job = ctx.job;
  const uint32_t n = ++s.n;
  job.currentSegment = n;
  if (ctx.events) ctx.events->enterPhase({JobPhase::kSplitting, n});
  if (n > kMaxSegments) {
    if (raiseNotice(ctx.platform,
                    "The input is longer than 9999 segments of this size hold: choose "
                    "larger segments.",
                    kOk, kOpenReadMe) == kLowerButton)
      ctx.platform.openReadMe();
    job.jobResult = kResultAborted;
    return false;
  }
  const std::string path = segmentPath(s.prefix, n);
  if (!confirmOverwrite(ctx, path)) return false;
  auto segment = std::make_unique<OutputFile>(ctx, path);
  if (!segment->create()) return false;
  FullHeader blank{};
  if (n == 1 ? !writeOrAsk(ctx, segment->file(), blank.data(), kFullHeaderSize)
             : !writeOrAsk(ctx, segment->file(), kMagic, kShortHeaderSize))
    return false;
  uint64_t inSegment = 0;
  for (;;) {
    if (!writeOrAsk(ctx, segment->file(), job.workBuffer, got)) return false;
    s.crc.add(job.workBuffer, got);
    inSegment += got;
    s.total += got;
    job.bytesMoved += got;
    if (jobAborted(job)) return false;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(s.piece, s.payload - inSegment));
    if (want == 0) break;  // the segment is full
    if (!readFromStream(s, want, &got)) return false;
    if (got < want) s.ended = true;
    if (got == 0) break;
  }
  if (jobAborted(job)) return false;
  if (n == 1) {
    s.first = std::move(segment);
    return true;
  }
  if (!segment->complete(nullptr, kAttributeNormal)) return false;
  s.completed = n;
  return true;
}

// Without segment 0001's header the segments written are of no use to
// anyone: they go (0001 goes with its temporary name).
void removeWritten(StreamSplit& s) {
  for (uint32_t k = 2; k <= s.completed; ++k) s.ctx.platform.deleteFile(segmentPath(s.prefix, k));
}

// The checksum of the whole stream. 4 GiB and more: the chunk that counts
// last is read back from the segments, 0001 through its own handle
// (nothing else may open it). Not silently a series without a checksum:
// false, with the job aborted, when that cannot be read.
bool completeChecksum(StreamSplit& s) {
  JobContext& ctx = s.ctx;
  uint32_t value = 0;
  Status why;
  auto readBack = [&](uint64_t at, uint8_t* out, uint32_t count) {
    if (!s.first->reopenForReading(&why)) return false;
    SeriesPayload series(ctx.platform, s.prefix, s.first->file(), s.payload, s.total);
    uint32_t got = 0;
    series.seek(at);
    why = series.read(out, count, &got);
    return why.ok() && got == count;
  };
  if (!s.crc.value(&value, readBack)) {
    ctx.lastFailure = why;
    if (raiseFailureNotice(ctx, "The checksum cannot be completed: the written data cannot be "
                                "read back.", kOk, kOpenReadMe, why) == kLowerButton)
      ctx.platform.openReadMe();
    ctx.job.jobResult = kResultAborted;
    return false;
  }
  ctx.job.fileCrc = value;
  return true;
}

// Recovery files of the series just written; at most one per segment.
void recoveryOfTheStream(JobContext& ctx, const std::string& prefix, uint32_t n) {
  JobSettings& job = ctx.job;
  if (job.recoveryCount == 0 && !job.recoveryIndex) return;
  if (job.recoveryCount > n) {
    tellInformation(ctx.platform, "The input made " + std::to_string(n) +
                                      (n == 1 ? " segment" : " segments") + ": " +
                                      std::to_string(n) + " recovery files are written instead of " +
                                      std::to_string(job.recoveryCount) + ".");
    job.recoveryCount = n;
  }
  writeStreamRecovery(ctx, prefix);
}

}  // namespace

PathEnd runStreamSplit(JobContext& ctx) {
  JobSettings& job = ctx.job;
  job.baseName = splitBaseName(job.originalName.view());
  job.fileAttributes = kAttributeNormal;
  // Bytes taken from the stream at a time: a pipe gives little per read, and
  // a piece that stays in the processor's cache is written fastest.
  constexpr uint64_t kStreamPiece = 1u << 20;
  StreamSplit s(ctx, job.outputFolder.str() + kPathSeparator + job.baseName.str(),
                static_cast<uint32_t>(std::min<uint64_t>(
                    std::min<uint64_t>(job.workBufferSize, kStreamPiece), job.segmentSize)));
  job.progressShare = 0;
  while (!s.ended && !jobAborted(job)) {
    uint32_t got = 0;
    if (!readFromStream(s, s.piece, &got)) break;
    if (got == 0) break;  // the stream ended on a segment's edge
    if (!writeStreamSegment(s, got)) break;
  }
  if (jobAborted(job) || s.n == 0) {
    removeWritten(s);
    job.segmentCount = 0;
    job.fileSize = 0;
    return PathEnd::kEnded;
  }

  job.segmentCount = s.n;
  job.fileSize = s.total;
  job.fileCrc = 0;
  if (ctx.options.useCrc && !completeChecksum(s)) {
    removeWritten(s);
    return PathEnd::kEnded;
  }
  // Segment 0001's header, now that count, size and checksum are known.
  FullHeader header = encodeFullHeader(job, s.n, ctx.options.useDescription);
  s.first->file()->seek(0);
  if (!writeOrAsk(ctx, s.first->file(), header.data(), kFullHeaderSize)) return PathEnd::kEnded;
  if (!s.first->complete(nullptr, kAttributeNormal)) return PathEnd::kEnded;
  s.first.reset();
  recoveryOfTheStream(ctx, s.prefix, s.n);
  return PathEnd::kEnded;
}

}  // namespace trep
