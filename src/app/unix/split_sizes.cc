#include "app/unix/split_sizes.h"

#include <algorithm>

#include "engine/segment_format.h"
#include "planning/size_arithmetic.h"

namespace trep {
namespace {

constexpr uint32_t kMostSegments = 9999;

std::string quotedText(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string bytesText(uint64_t n) {
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::string segmentsText(uint64_t n) {
  return std::to_string(n) + (n == 1 ? " segment" : " segments");
}

SplitSizes refused(std::string why) {
  SplitSizes s;
  s.refusal = std::move(why);
  return s;
}

}  // namespace

uint32_t payloadWithin(uint64_t limit) {
  // Segment 0001 carries the full header, every later one a shorter one:
  // a payload that fits beside the first header fits beside every other.
  const uint32_t header = segmentHeaderBytes(1);
  return limit <= header ? 0 : static_cast<uint32_t>(std::min<uint64_t>(limit - header, kLargestSegment));
}

std::string limitRefusal(uint64_t limit, std::string_view asked) {
  const uint32_t header = segmentHeaderBytes(1);
  if (payloadWithin(limit) != 0) return "";
  return "the segment size " + quotedText(asked) +
         " leaves no room for the file: the first segment's header alone takes " +
         bytesText(header) + "; give more than " + std::to_string(header) + " bytes";
}

SplitSizes sizesForFileLimit(uint64_t fileSize, uint64_t limit, std::string_view asked) {
  const uint32_t header = segmentHeaderBytes(1);
  if (payloadWithin(limit) == 0) return refused(limitRefusal(limit, asked));
  SplitSizes s;
  const uint64_t payload = payloadWithin(limit);
  if (payload < limit - header) {
    if (fileSize > payload)
      s.note = "a segment holds at most " + bytesText(kLargestSegment) +
               " of the file: its files are smaller than " + quotedText(asked);
  }
  if (fileSize <= payload) {
    s.payload = static_cast<uint32_t>(fileSize);
    s.count = 1;
    return s;
  }
  const uint64_t count = seriesSegmentCount(fileSize, payload);
  if (count > kMostSegments) {
    // The smallest limit that gives at most 9999 segments.
    const uint64_t least = seriesSegmentCount(fileSize, kMostSegments) + header;
    return refused("segments of at most " + quotedText(asked) + " would be " +
                   segmentsText(count) + ", and a series holds at most " +
                   std::to_string(kMostSegments) +
                   (least - header > kLargestSegment
                        ? ": the file is too large for any series"
                        : ": give -s " + std::to_string(least) + " or more"));
  }
  s.payload = static_cast<uint32_t>(payload);
  s.count = static_cast<uint32_t>(count);
  return s;
}

SplitSizes sizesForCount(uint64_t fileSize, uint32_t asked) {
  // The most even cut: payload P = fileSize / asked rounded up. It gives
  // `asked` segments when (asked - 1) * P < fileSize; when it does not, no
  // payload does (a smaller one needs more segments), and P gives the
  // nearest count below.
  const uint64_t payload = seriesSegmentCount(fileSize, asked);
  if (payload > kLargestSegment) {
    const uint64_t least = seriesSegmentCount(fileSize, kLargestSegment);
    return refused(segmentsText(asked) + " would hold more than " + bytesText(kLargestSegment) +
                   " each, the most a segment holds: " +
                   (least > kMostSegments ? "the file is too large for any series"
                                          : "ask for " + std::to_string(least) + " or more"));
  }
  SplitSizes s;
  s.payload = static_cast<uint32_t>(payload);
  s.count = static_cast<uint32_t>(seriesSegmentCount(fileSize, payload));
  if (s.count != asked)
    s.note = bytesText(fileSize) + " cannot be cut into " + segmentsText(asked) +
             " of one size: " + segmentsText(s.count) + " of " + bytesText(payload) +
             (fileSize % payload != 0 ? " (the last " + bytesText(fileSize % payload) + ")"
                                      : "");
  return s;
}

}  // namespace trep
