// The search for stop bytes in blocks against the search a byte at a time:
// every length up to a few blocks past the first sixty-four, stops at every
// place (the tails and the block edges among them), none at all, bytes
// above 127, over the sets the file reader, the console and the viewer use
// and a few that test the comparisons' edges. Each run lies in a buffer of
// its own length, so a read past its end is one the sanitizers see.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "console/bytescan.h"

namespace {

using bytescan::StopSet;

template <StopSet S>
void BlocksFindWhatBytesFind(std::mt19937& rng) {
#if defined(__SSE2__)
  // Bytes that are not stops, to fill the runs with.
  std::vector<unsigned char> text;
  for (unsigned c = 0; c < 256; ++c)
    if (!S.Stops(static_cast<unsigned char>(c))) text.push_back(static_cast<unsigned char>(c));
  std::vector<unsigned char> stops;
  for (unsigned c = 0; c < 256; ++c)
    if (S.Stops(static_cast<unsigned char>(c))) stops.push_back(static_cast<unsigned char>(c));
  auto some = [&rng](const std::vector<unsigned char>& from) { return from[rng() % from.size()]; };
  for (size_t n = 0; n <= 160; ++n) {
    // No stop, then one stop at each place, then stops scattered.
    for (size_t at = 0; at <= n + 1; ++at) {
      std::vector<unsigned char> run(n);
      for (auto& c : run) c = some(text);
      if (at < n) run[at] = some(stops);
      if (at == n + 1)
        for (auto& c : run)
          if (rng() % 8 == 0) c = some(stops);
      SCOPED_TRACE("length " + std::to_string(n) + ", stop at " + std::to_string(at));
      const size_t want = bytescan::FirstStopByByte<S>(run.data(), n);
      ASSERT_EQ(bytescan::FirstStopInBlocks<S>(run.data(), n), want);
      ASSERT_EQ(bytescan::FirstStop<S>(run.data(), n), want);
      if (n < 16) continue;
      // The tail from every place it may begin; a block's bits.
      for (size_t i = n - 16; i <= n; ++i)
        ASSERT_EQ(bytescan::StopInLastBlock<S>(run.data(), i, n), i + bytescan::FirstStopByByte<S>(run.data() + i, n - i))
            << "tail from " << i;
      unsigned bits = 0;
      for (unsigned k = 0; k < 16; ++k) bits |= (S.Stops(run[k]) ? 1u : 0u) << k;
      ASSERT_EQ(bytescan::BlockStopsAt<S>(run.data()), bits);
    }
  }
#else
  (void)rng;
  GTEST_SKIP() << "no block search on this processor";
#endif
}

TEST(ByteScan, BlocksFindWhatBytesFind) {
  std::mt19937 rng(26);
  BlocksFindWhatBytesFind<StopSet{.bytes = {13, 26}, .count = 2}>(rng);           // line ends
  BlocksFindWhatBytesFind<StopSet{.bytes = {13, 10, 26}, .count = 3}>(rng);       // any line end
  BlocksFindWhatBytesFind<StopSet{.bytes = {7, 8, 10, 13}, .count = 4}>(rng);     // a console write's controls
  BlocksFindWhatBytesFind<StopSet{.below = 14, .bytes = {'{', 27}, .count = 2}>(rng);  // a run of text
  BlocksFindWhatBytesFind<StopSet{.below = 1}>(rng);                              // NUL alone
  BlocksFindWhatBytesFind<StopSet{.below = 200}>(rng);                            // a bound above 127
  BlocksFindWhatBytesFind<StopSet{.bytes = {0x80, 0xFF}, .count = 2}>(rng);       // bytes above 127
}

}  // namespace
