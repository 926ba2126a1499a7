// The emulated PC as the screen kit reaches it: text video memory and the BIOS
// data area by segment and offset, the CRT status port, the interrupt flag and
// software interrupts with a register set. This is the only view of the
// "hardware" that code above console/ has; console/machine.cpp provides it.
#pragma once

#include <array>
#include <cstdint>

// A register set for CallInterrupt, as the x86 real-mode registers.
struct Registers {
  uint16_t AX = 0, BX = 0, CX = 0, DX = 0, SI = 0, DI = 0, DS = 0, ES = 0, BP = 0;
  uint16_t Flags = 0;
};

// A key as the BIOS keyboard buffer holds it and GetInput hands it on: the
// character byte and the scan-code byte. Character 0 marks an extended key.
struct KeyPair {
  uint8_t Char = 0;
  uint8_t Scan = 0;
  bool operator==(const KeyPair&) const = default;
};

inline uint8_t Hi(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
inline uint8_t Lo(uint16_t w) { return static_cast<uint8_t>(w & 0xFF); }
inline uint16_t MakeWord(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>(hi << 8 | lo); }

// Raises software interrupt `number` with the registers in `regs` and stores
// the registers and flags back. Provided: BIOS video 10h (00h set mode,
// 01h cursor type, 02h/03h cursor position, 06h/07h scroll, 0Fh get mode,
// 1003h the blink/intensity toggle, 11h font services), DOS 21h function
// 35h (get vector), the mouse driver 33h (functions 0, 3, 4). Anything else
// leaves the registers unchanged.
void CallInterrupt(int number, Registers& regs);

// Video memory: segments 0xB800 (colour) and 0xB000 (monochrome), 32 KiB
// each. Stores beyond a buffer, or to any other segment, are dropped; loads
// from outside give 0. Segment 0x0040 is the BIOS data area (read only
// here; 0040:0049 holds the mode, 0040:004A the column count, 0040:0065 the
// mode select value with bit 5 the blink enable, 0040:0084 the rows minus
// one).
uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);

// Direct access for block stores: the base of a video buffer and its size in
// bytes, or nullptr for a segment that is not video memory. Callers keep
// their stores below the size.
uint8_t* VideoBuffer(uint16_t segment);
constexpr uint32_t kVideoBufferBytes = 0x8000;

// The CRT status port (0x3DA colour, 0x3BA monochrome): bit 0 display
// disabled, bit 3 vertical retrace. The emulated VGA toggles them on every
// read so a retrace wait always ends.
uint8_t ReadPort(uint16_t port);
// Counts reads of the status port (tests check that none happen while the
// kit does not avoid snow).
uint32_t StatusPortReads();

// The interrupt flag (CLI/STI). Single-threaded emulation: bookkeeping only.
void DisableInterrupts();
void EnableInterrupts();

// The VGA's text palette as the video BIOS sets it: 0xRRGGBB of PC colour
// 0-15 (6 the brown the VGA makes of dark yellow).
inline constexpr std::array<uint32_t, 16> kVgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
