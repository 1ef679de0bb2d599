// How "trep split"'s -s and -n become a series: the payload of a segment and
// the number of segments. For the subcommands SIZE is the size no segment
// file exceeds (header included), as split -b and archivers' volumes mean
// it, so a series asked for a medium fits it file by file. Whatever differs
// from what was asked is said, never done silently; what cannot fit is
// refused.
#ifndef TREP_APP_UNIX_SPLIT_SIZES_H_
#define TREP_APP_UNIX_SPLIT_SIZES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace trep {

struct SplitSizes {
  uint32_t payload = 0;  // file bytes per segment; the last segment may hold fewer
  uint32_t count = 0;    // segment files of the series
  std::string note;      // what differs from what was asked (one line); empty when nothing does
  std::string refusal;   // why it cannot be done as asked (then payload and count are 0)
};

// The payload of every segment file of at most `limit` bytes: what the
// first segment's header leaves, at most what a segment holds
// (kLargestSegment); 0 when the header fills it.
uint32_t payloadWithin(uint64_t limit);

// Why a limit leaves no room for a payload, or "" when it does.
std::string limitRefusal(uint64_t limit, std::string_view asked);

// Segments of at most `limit` bytes on disk for a file of `fileSize` bytes
// (not 0). `asked` is the size as the user wrote it, for the texts.
SplitSizes sizesForFileLimit(uint64_t fileSize, uint64_t limit, std::string_view asked);

// `asked` segments (1 to 9999) of one size, the last at most as large, for
// a file of `fileSize` bytes (not 0): exactly `asked` wherever one payload
// size gives that count; otherwise the nearest count below, said in the note.
SplitSizes sizesForCount(uint64_t fileSize, uint32_t asked);

}  // namespace trep

#endif  // TREP_APP_UNIX_SPLIT_SIZES_H_
