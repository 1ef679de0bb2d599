/*
 * Checks the par2 packet layer against fixed examples, without touching any file: file ID
 * ordering, packet framing, body encoders and decoders, refusal of malformed input, and the names
 * of segments and recovery files. Each test builds digests with digestWith and calls an encoder
 * and its decoder directly, then compares field by field. The name tests pin the rule recoveryStem
 * keeps in the naming code: a base ending in a dot loses it before par2's own dot, yet readers
 * still accept the doubled form.
 */
#include "engine/recovery/par2_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/recovery/recovery_set.h"
#include "engine/recovery/recovery_writer.h"

namespace trep {
namespace recovery {
namespace {

// A zeroed digest with only the listed (index, value) bytes set, so each test states just the
// bytes that decide its comparison.
Md5Digest digestWith(std::initializer_list<std::pair<int, uint8_t>> bytes) {
  Md5Digest d{};
  for (auto [at, v] : bytes) d[at] = v;
  return d;
}

// Byte 15 weighs most: low (0xFF at 0, 0x01 at 15) sorts below high (0x00 at 0, 0x02 at 15) even
// though its first byte is larger; middle ties low at byte 15 and wins at byte 14 (0x80 against
// 0).
TEST(Par2FormatTest, FileIdsOrderAsLittleEndianNumbers) {
  const Md5Digest low = digestWith({{0, 0xFF}, {15, 0x01}});
  const Md5Digest high = digestWith({{0, 0x00}, {15, 0x02}});
  const Md5Digest middle = digestWith({{14, 0x80}, {15, 0x01}});
  EXPECT_TRUE(fileIdLess(low, high));
  EXPECT_FALSE(fileIdLess(high, low));
  EXPECT_TRUE(fileIdLess(low, middle));
  EXPECT_TRUE(fileIdLess(middle, high));
  EXPECT_FALSE(fileIdLess(low, low));
}

TEST(Par2FormatTest, PacketsCarryLengthTypeAndTheirMd5) {
  const Md5Digest setId = digestWith({{0, 7}});
  FileDescription d;
  d.hash = digestWith({{1, 1}});
  d.firstHash = digestWith({{2, 2}});
  d.length = 0x123456789ull;
  // A 14-character name pads to 16, so the packet is the 64-byte header, 56 fixed body bytes and
  // 16 name bytes.
  d.name = "abcd0001.trp.x";  // 14 characters: padded to 16
  d.id = fileIdOf(d.firstHash, d.length, d.name);
  const Bytes packet = encodePacket(setId, kFileDescType, encodeFileDescBody(d));
  ASSERT_EQ(packet.size(), 64u + 56u + 16u);

  PacketHeader h;
  ASSERT_TRUE(decodePacketHeader(packet.data(), &h));
  EXPECT_EQ(h.length, packet.size());
  EXPECT_EQ(h.setId, setId);
  EXPECT_EQ(h.type, kFileDescType);
  // The packet hash covers everything from offset 32 to the end, which leaves out the magic,
  // length and the hash itself.
  EXPECT_EQ(h.hash, md5Of(packet.data() + 32, packet.size() - 32));

  FileDescription back;
  ASSERT_TRUE(decodeFileDescBody(packet.data() + 64, packet.size() - 64, &back));
  EXPECT_EQ(back.name, d.name);
  EXPECT_EQ(back.length, d.length);
  EXPECT_EQ(back.id, d.id);
  EXPECT_EQ(back.hash, d.hash);
  EXPECT_EQ(back.firstHash, d.firstHash);
}

TEST(Par2FormatTest, MainAndChecksumBodiesRoundTrip) {
  const std::vector<Md5Digest> ids = {digestWith({{0, 1}}), digestWith({{0, 2}})};
  Bytes main = encodeMainBody(1000, ids);
  // 12 fixed bytes (the slice size, then the file count at offset 8) and 16 per recovery ID: 12 +
  // 2 × 16 = 44.
  ASSERT_EQ(main.size(), 12u + 32u);
  MainPacket m;
  ASSERT_TRUE(decodeMainBody(main.data(), main.size(), &m));
  EXPECT_EQ(m.sliceSize, 1000u);
  EXPECT_EQ(m.recoveryIds, ids);

  const std::vector<SliceChecksum> slices = {{digestWith({{3, 3}}), 0xDEADBEEF},
                                             {digestWith({{4, 4}}), 7}};
  Bytes ifsc = encodeSliceChecksumBody(ids[0], slices);
  Md5Digest id;
  std::vector<SliceChecksum> back;
  ASSERT_TRUE(decodeSliceChecksumBody(ifsc.data(), ifsc.size(), &id, &back));
  EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(back, slices);

  // A five-byte creator text pads to the next multiple of 4, eight bytes.
  EXPECT_EQ(encodeCreatorBody("abcde").size(), 8u);
}

TEST(Par2FormatTest, MalformedPacketsAreRefused) {
  Bytes good = encodePacket(Md5Digest{}, kCreatorType, encodeCreatorBody("x"));
  struct Row {
    const char* what;
    std::size_t at;
    uint8_t value;
  } headerRows[] = {
      {"magic", 3, 'X'},
      {"length not a multiple of 4", 8, 70},
      {"length below the header", 8, 60},
  };
  for (const Row& r : headerRows) {
    Bytes bad = good;
    bad[r.at] = r.value;
    // Zeroing the rest of the length field makes it exactly 70 (not a multiple of 4) or 60
    // (shorter than the 64-byte header).
    if (r.at == 8) std::memset(bad.data() + 9, 0, 7);
    PacketHeader h;
    EXPECT_FALSE(decodePacketHeader(bad.data(), &h)) << r.what;
  }

  MainPacket m;
  Bytes main = encodeMainBody(1000, {Md5Digest{}, Md5Digest{}});
  EXPECT_FALSE(decodeMainBody(main.data(), 11, &m)) << "short";
  EXPECT_FALSE(decodeMainBody(main.data(), main.size() - 4, &m)) << "IDs cut";
  Bytes more = main;
  // The decoder must refuse a count claiming more IDs than the body holds, not read past its end.
  more[8] = 3;  // three files, two IDs
  EXPECT_FALSE(decodeMainBody(more.data(), more.size(), &m)) << "count above the IDs";
  Bytes odd = encodeMainBody(1002, {Md5Digest{}});
  EXPECT_FALSE(decodeMainBody(odd.data(), odd.size(), &m)) << "slice size not a multiple of 4";
  Bytes none = encodeMainBody(1000, {});
  EXPECT_FALSE(decodeMainBody(none.data(), none.size(), &m)) << "no file";

  Md5Digest id;
  std::vector<SliceChecksum> slices;
  Bytes ifsc = encodeSliceChecksumBody(Md5Digest{}, {{}});
  EXPECT_FALSE(decodeSliceChecksumBody(ifsc.data(), ifsc.size() - 4, &id, &slices));
  FileDescription d;
  // 55 bytes cannot hold the 56 fixed bytes of a file description.
  EXPECT_FALSE(decodeFileDescBody(ifsc.data(), 55, &d));
}

TEST(Par2FormatTest, VolumeNamesAsPar2cmdlineGivesThem) {
  struct Row {
    uint32_t count;
    std::vector<std::string> names;
  } rows[] = {
      {1, {"abcd.par2", "abcd.vol0+1.par2"}},
      {3, {"abcd.par2", "abcd.vol0+1.par2", "abcd.vol1+1.par2", "abcd.vol2+1.par2"}},
  };
  for (const Row& r : rows) EXPECT_EQ(recoveryFileNames("abcd", r.count), r.names);
  std::vector<std::string> ten = recoveryFileNames("abcd", 10);
  // The vol number is padded to as many digits as the count has: 10 volumes give vol00 to vol09,
  // 100 give vol000 to vol099; entry 0 is always the index file base.par2.
  EXPECT_EQ(ten[1], "abcd.vol00+1.par2");
  EXPECT_EQ(ten[10], "abcd.vol09+1.par2");
  EXPECT_EQ(recoveryFileNames("abcd", 100)[100], "abcd.vol099+1.par2");

  // A base that ends in a dot (the split of f45.bin): par2's dot is not
  // doubled. Other bases keep their names byte for byte.
  struct Named {
    const char* base;
    uint32_t count;
    std::vector<std::string> names;
  } named[] = {
      {"f45.", 2, {"f45.par2", "f45.vol0+1.par2", "f45.vol1+1.par2"}},
      {"a.b.", 1, {"a.b.par2", "a.b.vol0+1.par2"}},
      {"ab..", 1, {"ab..par2", "ab..vol0+1.par2"}},
      {"a.bc", 1, {"a.bc.par2", "a.bc.vol0+1.par2"}},
      {"myXf", 1, {"myXf.par2", "myXf.vol0+1.par2"}},
      {".abc", 1, {".abc.par2", ".abc.vol0+1.par2"}},
  };
  for (const Named& r : named) EXPECT_EQ(recoveryFileNames(r.base, r.count), r.names) << r.base;
  EXPECT_EQ(recoveryFileNames("f45.", 10)[10], "f45.vol09+1.par2");
}

TEST(Par2FormatTest, SliceSizeIsTheLargestFileRoundedUpTo4) {
  EXPECT_EQ(chooseSliceSize({100, 200, 50}), 200u);
  EXPECT_EQ(chooseSliceSize({100, 201}), 204u);
  EXPECT_EQ(chooseSliceSize({1}), 4u);
  EXPECT_EQ(chooseSliceSize({0, 0}), 0u);
  // Sizes beyond 32 bits must round without overflow: 5000000001 becomes 5000000004.
  EXPECT_EQ(chooseSliceSize({5000000001ull}), 5000000004ull);
}

TEST(Par2FormatTest, NamesOfTheSeriesAndItsRecoveryFiles) {
  struct Row {
    const char* name;
    uint32_t segment;
    bool recovery;
  } rows[] = {
      {"abcd0001.trp", 1, false},   {"ABCD0012.TRP", 12, false}, {"abcd9999.trp", 9999, false},
      {"abcd0000.trp", 0, false},   {"abcd001.trp", 0, false},   {"abcd00a1.trp", 0, false},
      {"abce0001.trp", 0, false},   {"x/abcd0001.trp", 0, false}, {"abcd0001.trp.x", 0, false},
      {"abcd.par2", 0, true},       {"ABCD.PAR2", 0, true},      {"abcd.vol0+1.par2", 0, true},
      {"abcd.vol00+12.par2", 0, true}, {"abcd.vol.par2", 0, false}, {"abce.par2", 0, false},
      {"abcd.par", 0, false},
  };
  for (const Row& r : rows) {
    // 0 means "not a segment of abcd": number 0000, three digits, a letter among the digits,
    // another base, a folder before it or text after .trp all give 0, while letter case does not
    // matter.
    EXPECT_EQ(segmentNumberOf(r.name, "abcd"), r.segment) << r.name;
    EXPECT_EQ(isRecoveryFileName(r.name, "abcd"), r.recovery) << r.name;
  }
}

// A base that ends in a dot: its recovery files are found by the names
// written now (f45.par2) and by those series written before have
// (f45..par2), and by no other; a base without one, by its own alone.
TEST(Par2FormatTest, RecoveryNamesOfABaseEndingInADot) {
  struct Row {
    const char* name;
    const char* base;
    bool recovery;
  } rows[] = {
      {"f45.par2", "f45.", true},          {"f45.vol0+1.par2", "f45.", true},
      {"F45.VOL09+1.PAR2", "f45.", true},  {"f45..par2", "f45.", true},
      {"f45..vol0+1.par2", "f45.", true},  {"f45..VOL12+1.PAR2", "f45.", true},
      {"f45...par2", "f45.", false},       {"f45par2", "f45.", false},
      {"f45.vol.par2", "f45.", false},     {"f45..vol.par2", "f45.", false},
      {"f4.par2", "f45.", false},          {"f45x.par2", "f45.", false},
      {"f450001.trp", "f45.", false},      {"f45.0001.trp", "f45.", false},
      {"f45.par", "f45.", false},          {"f45.par2.tmp", "f45.", false},
      {"ab..par2", "ab..", true},          {"ab...par2", "ab..", true},
      {"ab.par2", "ab..", false},          {"ab..vol0+1.par2", "ab..", true},
      // Without a trailing dot nothing changes: the base, then par2's dot.
      {"abcd.par2", "abcd", true},         {"abc.par2", "abcd", false},
      {"abcdpar2", "abcd", false},         {"abcd..par2", "abcd", false},
      {"a.bc.par2", "a.bc", true},         {"a.b.par2", "a.bc", false},
  };
  // For a base ending in a dot both f45.par2 and f45..par2 match but three dots do not; for a base
  // without one, only base + ".par2" or ".volN+M.par2" matches, in any letter case.
  for (const Row& r : rows)
    EXPECT_EQ(isRecoveryFileName(r.name, r.base), r.recovery) << r.name << " of " << r.base;
}

}  // namespace
}  // namespace recovery
}  // namespace trep
