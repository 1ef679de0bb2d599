/*
 * Builds the picture of a series that the check and the join start from. surveySeries reads the
 * recovery files first and settles whether a set is used, then takes the segment count from that
 * set, from the files on disk, or from the header. It opens each segment in turn with look to note
 * its state and size. It then works out the size each segment should have, from the set's records
 * or from a payload that fits the header's count and size, and marks any segment that differs as
 * kWrongSize.
 */
#include "engine/series_survey.h"

#include <algorithm>
#include <cstring>

#include "engine/join_recovery.h"
#include "engine/naming.h"
#include "engine/recovery/series_evidence.h"
#include "engine/segment_format.h"
#include "platform/folder_listing.h"

namespace trep {

// Counts segment files from 0001 onward and stops at the first number with no file, or with a
// folder, so any segments after a gap are not counted. The count never exceeds kMaxSegments.
uint32_t countHeaderlessSegments(Platform& platform, std::string_view prefix,
                                 std::string_view extension) {
  uint32_t n = 0;
  while (n < kMaxSegments) {
    const uint32_t attributes =
        platform.fileAttributes(findSegmentPath(platform, prefix, extension, n + 1));
    if (attributes == kInvalidAttributes || (attributes & kAttributeDirectory) != 0) break;
    ++n;
  }
  return n;
}

// Sorting the (number, name) pairs orders the names by segment number, and by name where numbers
// tie. Only names numbered above `count` are kept.
std::vector<std::string> segmentFilesBeyond(const std::string& folder, const std::string& base,
                                            uint32_t count) {
  std::vector<std::pair<uint32_t, std::string>> found;
  for (std::string& name : listFolder(folder)) {
    const uint32_t n = recovery::segmentNumberOf(name, base);
    if (n > count) found.emplace_back(n, std::move(name));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [n, name] : found) names.push_back(std::move(name));
  return names;
}

bool SeriesSurvey::allThere() const {
  return std::all_of(segments.begin(), segments.end(),
                     [](const SegmentFinding& s) { return s.state == SegmentState::kThere; });
}

const SegmentFinding* SeriesSurvey::firstInUse() const {
  for (const SegmentFinding& s : segments)
    if (s.state == SegmentState::kInUse) return &s;
  return nullptr;
}

const SegmentFinding* SeriesSurvey::firstUnreadable() const {
  for (const SegmentFinding& s : segments)
    if (s.state == SegmentState::kUnreadable) return &s;
  return nullptr;
}

namespace {

// The payload every segment but the last carries, for a series with
// headers of `count` segments and `fileSize` bytes: P such that the last
// segment holds 1 .. P bytes. Taken from 0001 when its size fits, else from
// the first later segment (not the last) whose size fits; 0 when none does.
uint64_t fullPayload(const JobSettings& job, const std::vector<SegmentFinding>& segments) {
  // Several payloads can fit one header: for 2500 bytes in 3 segments, 1000 and 834 both give 3.
  // The first one found is used.
  const uint64_t count = job.segmentCount;
  const uint64_t size = job.fileSize;
  auto fits = [&](uint64_t p) {
    if (p == 0 || count == 0) return false;
    // A one-segment series must carry exactly the whole file. seriesSegmentCount would also accept
    // any larger P here.
    if (count == 1) return p == size;
    return seriesSegmentCount(size, p) == count;
  };
  // 0001's size comes from the job's firstSegmentBytes, not from its finding. For example, 1652
  // bytes gives P = 1000.
  if (const uint64_t p = payloadInSegment(1, job.firstSegmentBytes); fits(p)) return p;
  // Index 0 (0001) was tried above, and the last segment is skipped because it carries only the
  // rest of the file.
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    const SegmentFinding& s = segments[i];
    const uint64_t p = payloadInSegment(s.number, s.size);
    if (s.state == SegmentState::kThere && fits(p)) return p;
  }
  return 0;
}

// Opens segment s and notes what it is: its size, and for a later segment
// of a series with headers whether it opens with the magic.
void look(Platform& platform, const JobSettings& job, SegmentFinding& s) {
  Status why;
  std::unique_ptr<File> file = platform.openFile(s.path, FileAccess::kRead, FileShare::kRead,
                                                 FileCreate::kOpenExisting, kAttributeNormal, &why);
  if (!file) {
    const uint32_t attributes = platform.fileAttributes(s.path);
    s.why = why;
    // The order of the tests matters. A path with no attributes is missing even when the open
    // failed as in use, and in use takes precedence over being a folder.
    s.state = attributes == kInvalidAttributes            ? SegmentState::kMissing
              : why.inUse()                               ? SegmentState::kInUse
              : (attributes & kAttributeDirectory) != 0   ? SegmentState::kNotAFile
              : why.lasting() && why.reason() == "Not a regular file" ? SegmentState::kNotAFile
                                                                      : SegmentState::kUnreadable;
    return;
  }
  if (Status sized = file->size(&s.size); !sized) {
    s.why = sized;
    s.state = SegmentState::kUnreadable;
    return;
  }
  s.state = SegmentState::kThere;
  // Raw and header-lost series have no magic to test, so their later segments stay kThere. A read
  // of fewer than 8 bytes counts as no magic.
  if (s.number > 1 && !job.rawSeries && !job.headerLost) {
    char magic[kMagicSize] = {0};
    uint32_t got = 0;
    if (Status read = file->read(magic, kMagicSize, &got); !read) {
      s.why = read;
      s.state = SegmentState::kUnreadable;
    } else if (got != kMagicSize || std::memcmp(magic, kMagic, kMagicSize) != 0) {
      s.state = SegmentState::kNoMagic;
    }
  }
}

}  // namespace

SeriesSurvey surveySeries(Platform& platform, const JobSettings& job) {
  SeriesSurvey survey;
  survey.prefix = job.segmentFolder.str();
  splitPrefix(survey.prefix, &survey.folder, &survey.base);
  const std::string_view extension = job.segmentExtension.view();

  // The recovery files first: for a headerless series they tell the count.
  survey.reading =
      recovery::readRecoveryFiles(platform, survey.folder, survey.base, job.recoveryFilesRead);
  const recovery::SetReading& reading = *survey.reading;
  switch (reading.found) {
    case recovery::SetFound::kNone: survey.setUse = SetUse::kNone; break;
    case recovery::SetFound::kUnusable:
      survey.setUse = SetUse::kUnusable;
      survey.setNote = reading.why.toString();
      break;
    case recovery::SetFound::kUsable: {
      std::string why, ambiguity;
      recovery::SetVerdict verdict = recovery::SetVerdict::kOtherSeries;
      const recovery::RecoverySet* chosen = recovery::chooseSet(
          platform, reading, survey.prefix, job.rawSeries || job.headerLost ? nullptr : &job,
          nullptr, &verdict, &why, &ambiguity);
      // Ambiguity outranks a chosen set, so two sets that cannot be told apart are never used.
      if (!ambiguity.empty()) {
        survey.setUse = SetUse::kAmbiguous;
        survey.setNote = ambiguity;
      } else if (chosen != nullptr) {
        survey.setUse = SetUse::kUsed;
        survey.set = *chosen;
      } else {
        survey.setUse = verdict == recovery::SetVerdict::kUnconfirmed ? SetUse::kUnconfirmed
                                                                      : SetUse::kNotThisSeries;
        survey.setNote = notUsedText(survey.prefix, verdict, why);
      }
      break;
    }
  }

  // The count here is the highest segment number the set records.
  if (survey.setUse == SetUse::kUsed && (job.rawSeries || job.headerLost)) {
    for (const recovery::SetFile& f : survey.set.files)
      survey.count = std::max(survey.count, f.segment);
  } else if (job.rawSeries) {
    survey.count = countHeaderlessSegments(platform, survey.prefix, extension);
  } else {
    survey.count = job.segmentCount;
  }

  survey.segments.resize(survey.count);
  for (uint32_t n = 1; n <= survey.count; ++n) {
    SegmentFinding& s = survey.segments[n - 1];
    s.number = n;
    s.path = findSegmentPath(platform, survey.prefix, extension, n);
    look(platform, job, s);
  }

  // Sizes. With the set: what it records. With a header: its count and
  // size, and the payload every segment but the last carries.
  if (survey.setUse == SetUse::kUsed) {
    for (const recovery::SetFile& f : survey.set.files)
      if (f.segment >= 1 && f.segment <= survey.count)
        survey.segments[f.segment - 1].expected = f.description.length;
  } else if (!job.rawSeries && !job.headerLost) {
    // This runs after look, because fullPayload reads the sizes of the later segments.
    const uint64_t payload = fullPayload(job, survey.segments);
    for (SegmentFinding& s : survey.segments) {
      const uint64_t header = segmentHeaderBytes(s.number);
      if (payload != 0) {
        s.expected = header + segmentPayloadBytes(s.number, payload, job.fileSize);
      } else if (s.number == 1 && s.size < header) {
        s.expected = header;  // at least its header; the rest cannot be told
        if (s.state == SegmentState::kThere) s.state = SegmentState::kWrongSize;
      }
    }
    // No payload fits: the sizes cannot all be right. Which one is wrong
    // the disk cannot say; the total is what the header records.
    const bool sized = std::all_of(
        survey.segments.begin(), survey.segments.end(), [](const SegmentFinding& s) {
          return s.state == SegmentState::kThere || s.state == SegmentState::kNoMagic;
        });
    // For example, with a header recording 2500 bytes and payloads on disk of 1000, 1000 and 400,
    // the total of 2400 is wrong but no single segment can be blamed. The last segment is marked.
    if (payload == 0 && sized && !survey.segments.empty()) {
      uint64_t total = 0;
      for (const SegmentFinding& s : survey.segments) total += payloadInSegment(s.number, s.size);
      if (total != job.fileSize) survey.segments.back().state = SegmentState::kWrongSize;
    }
  }
  // An expected size of 0 means the size cannot be told, so the segment is left as it is. Only
  // segments still kThere are compared, so an earlier state such as kNoMagic is kept.
  for (SegmentFinding& s : survey.segments)
    if (s.state == SegmentState::kThere && s.expected != 0 && s.size != s.expected)
      s.state = SegmentState::kWrongSize;
  return survey;
}

std::string segmentStateText(const SegmentFinding& s) {
  switch (s.state) {
    case SegmentState::kThere: return "there";
    case SegmentState::kMissing: return "missing";
    case SegmentState::kNotAFile: return "missing: a folder or device has its name";
    case SegmentState::kInUse:
      return "in use by another program or job (" + s.why.reason() + ")";
    case SegmentState::kUnreadable: return "cannot be read (" + s.why.reason() + ")";
    case SegmentState::kWrongSize:
      return s.expected == 0 ? "damaged: of another size than the series records"
                             : "damaged: " + std::to_string(s.size) + " bytes, " +
                                   std::to_string(s.expected) + " expected";
    case SegmentState::kNoMagic: return "damaged: its first 8 bytes are not a segment's";
  }
  return std::string();
}

}  // namespace trep
