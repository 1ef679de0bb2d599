// The parts of the digests both systems share: zlib's CRC-32, and the MD5
// of one block through the system's Md5.
#include <zlib.h>

#include "platform/digest.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TREP_CRC32_FOLD 1
#endif

namespace trep {

#ifdef TREP_CRC32_FOLD
namespace {

// CRC-32 by carry-less multiplication: the bytes are taken 64 at a time as
// four 128-bit lanes, each lane "folded" forward over the next 64 bytes by
// multiplying its two halves by x^(512±32) mod P, then the four lanes into
// one, the one over the remaining 16-byte blocks, and the 128 bits reduced
// to 32 (by x^64 mod P, then Barrett's reduction by P and floor(x^64 / P)).
// All in the bit-reflected order zlib's CRC-32 (0xEDB88320) uses, so every
// constant is the reflected value shifted left by one. zlib's tables run at
// about a byte a cycle; this, about 16. Works on the register zlib keeps
// (the CRC complemented); n is at least 64 and a multiple of 16.
constexpr uint64_t kFold512Low = 0x154442bd4;   // x^(4·128+32) mod P
constexpr uint64_t kFold512High = 0x1c6e41596;  // x^(4·128-32) mod P
constexpr uint64_t kFold128Low = 0x1751997d0;   // x^(128+32) mod P
constexpr uint64_t kFold128High = 0x0ccaa009e;  // x^(128-32) mod P
constexpr uint64_t kFold64 = 0x163cd6124;       // x^64 mod P
constexpr uint64_t kPoly = 0x1db710641;         // P
constexpr uint64_t kBarrett = 0x1f7011641;      // floor(x^64 / P)

__attribute__((target("pclmul,sse4.1"))) __m128i fold(__m128i lane, __m128i by, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, by, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, by, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse4.1"))) __m128i load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t crc32Folded(uint32_t reg, const uint8_t* p,
                                                              std::size_t n) {
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFold512High),
                                       static_cast<long long>(kFold512Low));
  for (; n >= 64; p += 64, n -= 64) {
    x1 = fold(x1, by512, load(p));
    x2 = fold(x2, by512, load(p + 16));
    x3 = fold(x3, by512, load(p + 32));
    x4 = fold(x4, by512, load(p + 48));
  }
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High),
                                       static_cast<long long>(kFold128Low));
  x1 = fold(x1, by128, x2);
  x1 = fold(x1, by128, x3);
  x1 = fold(x1, by128, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, by128, load(p));

  // 128 bits to 64: the low half times x^(128-32), added to the high half.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i t = _mm_clmulepi64_si128(x1, by128, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  // 64 to 32 bits past the register: the low 32 bits times x^64.
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32),
                            _mm_set_epi64x(0, static_cast<long long>(kFold64)), 0x00);
  x1 = _mm_xor_si128(x1, t);
  // Barrett: q = low32(r) · floor(x^64 / P), then r - low32(q) · P.
  const __m128i poly = _mm_set_epi64x(static_cast<long long>(kBarrett),
                                      static_cast<long long>(kPoly));
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool crc32FoldAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") != 0 && __builtin_cpu_supports("sse4.1") != 0;
  }();
  return available;
}

}  // namespace
#endif

Md5Digest md5Of(const void* data, std::size_t n) {
  Md5 md5;
  md5.update(data, n);
  return md5.finish();
}

uint32_t crc32Update(uint32_t crc, const void* data, std::size_t n) {
  const auto* p = static_cast<const Bytef*>(data);
#ifdef TREP_CRC32_FOLD
  if (n >= 64 && crc32FoldAvailable()) {
    const std::size_t whole = n & ~std::size_t{15};
    crc = ~crc32Folded(~crc, p, whole);
    p += whole;
    n -= whole;
  }
#endif
  while (n != 0) {
    uInt piece = n > 0x40000000u ? 0x40000000u : static_cast<uInt>(n);
    crc = static_cast<uint32_t>(crc32(crc, p, piece));
    p += piece;
    n -= piece;
  }
  return crc;
}

uint32_t crc32Zeros(uint32_t crc, uint64_t n) {
  // zeros is the CRC of `run` zero bytes; runs double from one byte, and
  // every bit of n appends one. Runs stay below 2^31: z_off_t may be 32 bits.
  const Bytef zero = 0;
  uLong zeros = crc32(0, &zero, 1);
  uLong c = crc;
  for (uint64_t run = 1; n != 0; run <<= 1, n >>= 1) {
    if (run == (uint64_t{1} << 30)) {  // the rest in runs of 2^30 bytes
      for (uint64_t k = 0; k < n; ++k)
        c = crc32_combine(c, zeros, static_cast<z_off_t>(run));
      break;
    }
    if (n & 1) c = crc32_combine(c, zeros, static_cast<z_off_t>(run));
    zeros = crc32_combine(zeros, zeros, static_cast<z_off_t>(run));
  }
  return static_cast<uint32_t>(c);
}

}  // namespace trep
