// The bulletin as it arrives over a modem: every byte the view loop takes
// from the file costs 10 bits at ModemBaud, and nothing is shown before its
// bytes would have arrived. The pace is measured against the clock from the
// moment the line last went busy, never slept per byte, so the rate holds
// over any stretch however the sleeps fall; time spent waiting for the user
// (a pause, a prompt, a dialog) is not made up afterwards with a burst, as a
// modem line idle meanwhile could not have sent ahead.
#include <algorithm>

#include "viewer/viewer.h"

uint32_t ModemBaud = 0;

namespace {

constexpr uint64_t kBitsPerByte = 10;  // start bit, eight data bits, stop bit
// A byte may be shown this much before it is due rather than wait for it:
// the screen is presented at most about 60 times a second anyway.
constexpr uint64_t kEarlyMs = 15;
// Behind by more than this, the line was idle: the pace starts again from now.
constexpr uint64_t kIdleMs = 100;

uint64_t g_busySince = 0;  // clock when the line last went busy
uint64_t g_sent = 0;       // bytes since then
bool g_busy = false;
size_t g_takenInLine = 0;  // bytes of the current line already paced

// The clock at which the first `bytes` bytes since g_busySince have arrived.
uint64_t DueMs(uint64_t bytes) { return g_busySince + bytes * kBitsPerByte * 1000 / ModemBaud; }

// Behind its pace by more than kIdleMs (or not busy), the line was idle: its
// pace starts again from `now`.
void StartAgainIfIdle(uint64_t now) {
  if (!g_busy || now > DueMs(g_sent) + kIdleMs) {
    g_busySince = now;
    g_sent = 0;
    g_busy = true;
  }
}

void Send(uint64_t bytes) {
  if (bytes == 0) return;
  uint64_t now = ClockMs();
  StartAgainIfIdle(now);
  g_sent += bytes;
  // The screen shown meanwhile, keys typed kept for the prompts, Ctrl-C at once.
  if (const uint64_t due = DueMs(g_sent); due > now + kEarlyMs) WaitForClockOrFile(due);
}

}  // namespace

void ModemReset() {
  g_busy = false;
  g_takenInLine = 0;
}

void ModemTake(size_t i) {
  if (i + 1 <= g_takenInLine) return;
  Send(i + 1 - g_takenInLine);
  g_takenInLine = i + 1;
}

size_t ModemTakeRun(size_t from, size_t to) {
  if (from < g_takenInLine) return std::min(to, g_takenInLine);  // there already
  ModemTake(from);
  // The bytes after it that are due within kEarlyMs from now go without a
  // wait, as each would on its own: the first `arrived` since g_busySince,
  // after the pace has started again if the line fell idle while the first
  // was waited for (the screen took long to show, say).
  const uint64_t now = ClockMs();
  StartAgainIfIdle(now);
  const uint64_t within = now + kEarlyMs - g_busySince;
  const uint64_t arrived = ((within + 1) * ModemBaud - 1) / (kBitsPerByte * 1000);
  if (arrived > g_sent && g_takenInLine < to) {
    const uint64_t more = std::min<uint64_t>(arrived - g_sent, to - g_takenInLine);
    g_sent += more;
    g_takenInLine += static_cast<size_t>(more);
  }
  return std::min(to, g_takenInLine);
}

void ModemLineDone() {
  const size_t all = BulletinFile.lineBytes;
  Send(all > g_takenInLine ? all - g_takenInLine : 0);
  g_takenInLine = 0;
}
