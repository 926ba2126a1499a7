// The search for the first stop byte in a run of bytes: the one scan behind
// reading a line (CR, Ctrl-Z), a console write (the controls it acts on) and
// the viewer's runs of text ("{", ESC, the low controls). Each caller names
// its set of stop bytes once; the search is written once, here.
//
// The search, sixteen bytes at a time where the processor has SSE2:
//  - A block of sixteen bytes is compared with every stop at once; the
//    comparisons give one bit per byte (BlockStops), and the lowest set bit
//    is the first stop in the block.
//  - The first sixty-four bytes are looked at together, four blocks whose
//    bits make one 64-bit word, with no branch on where in them the stop
//    lies: most lines and runs of text end there. Then thirty-two a round,
//    then sixteen.
//  - The tail: when fewer than sixteen bytes are left of a run of at least
//    sixteen, the last sixteen bytes of the run are loaded again. They
//    overlap bytes already looked at, so their bits are shifted past those;
//    a bit set just past the block stands for the run's end (StopInLastBlock).
//    No byte of the tail is looked at alone, and nothing beyond the run is
//    ever read.
//  - A run shorter than sixteen bytes is looked at a byte at a time.
// The byte-at-a-time reading (FirstStopByByte) is the whole rule in one
// loop. It is compiled on every platform, serves the short runs and every
// processor without SSE2, and the block form is tested against it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bytescan {

// The bytes that stop a search: every byte below `below`, and the first
// `count` of `bytes`.
struct StopSet {
  unsigned char below = 0;
  std::array<unsigned char, 4> bytes{};
  size_t count = 0;
  constexpr bool Stops(unsigned char c) const {
    if (c < below) return true;
    for (size_t k = 0; k < count; ++k)
      if (bytes[k] == c) return true;
    return false;
  }
};

template <StopSet S>
inline constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = S.Stops(static_cast<unsigned char>(c));
  return t;
}();

// How many of the n bytes at p come before the first stop: a byte at a time.
template <StopSet S>
size_t FirstStopByByte(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n && !kStops<S>[p[i]]) ++i;
  return i;
}

#if defined(__SSE2__)

// Bit k set where byte k of the block is a stop.
template <StopSet S>
[[gnu::always_inline]] inline unsigned BlockStops(__m128i block) {
  __m128i hit = _mm_setzero_si128();
  // Unsigned: the bytes at or below below - 1 are those the minimum leaves as they are.
  if constexpr (S.below > 0)
    hit = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(static_cast<char>(S.below - 1))), block);
  for (size_t k = 0; k < S.count; ++k)
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(S.bytes[k]))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

template <StopSet S>
[[gnu::always_inline]] inline unsigned BlockStopsAt(const unsigned char* p) {
  return BlockStops<S>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Of a run of n >= 16 bytes: where the first stop at or after i lies, n
// when there is none, for n - 16 <= i <= n. The last sixteen bytes are
// looked at again, their bits for the bytes before i shifted out.
template <StopSet S>
[[gnu::always_inline]] inline size_t StopInLastBlock(const unsigned char* p, size_t i, size_t n) {
  const unsigned mask = (BlockStopsAt<S>(p + n - 16) | 0x10000u) >> (i - (n - 16));
  return i + static_cast<size_t>(std::countr_zero(mask));
}

// FirstStopByByte sixteen bytes at a time.
template <StopSet S>
inline size_t FirstStopInBlocks(const unsigned char* p, size_t n) {
  if (n < 16) return FirstStopByByte<S>(p, n);
  size_t i = 0;
  if (n >= 64) {
    const uint64_t mask = uint64_t{BlockStopsAt<S>(p)} | uint64_t{BlockStopsAt<S>(p + 16)} << 16 |
                          uint64_t{BlockStopsAt<S>(p + 32)} << 32 | uint64_t{BlockStopsAt<S>(p + 48)} << 48;
    if (mask != 0) return static_cast<size_t>(std::countr_zero(mask));
    i = 64;
  }
  for (; i + 32 <= n; i += 32) {
    const unsigned mask = BlockStopsAt<S>(p + i) | BlockStopsAt<S>(p + i + 16) << 16;
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
  }
  if (i + 16 <= n) {
    if (const unsigned mask = BlockStopsAt<S>(p + i)) return i + static_cast<size_t>(std::countr_zero(mask));
    i += 16;
  }
  return i == n ? n : StopInLastBlock<S>(p, i, n);
}

#endif

// How many of the n bytes at p come before the first stop.
template <StopSet S>
inline size_t FirstStop(const unsigned char* p, size_t n) {
#if defined(__SSE2__)
  return FirstStopInBlocks<S>(p, n);
#else
  return FirstStopByByte<S>(p, n);
#endif
}

}  // namespace bytescan
