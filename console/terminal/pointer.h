// The emulated mouse driver's pointer under a real pointer that cannot be
// warped: after the program parks the pointer, the emulated position is the
// park cell plus how far the real pointer has moved since the park.
#pragma once

#include <utility>

namespace pc::term {

class PointerTracker {
 public:
  // The program put the emulated pointer at (row, column).
  void Park(int row, int column);
  // The real pointer is at (row, column) of the PC screen: the emulated
  // pointer's cell (the park cell plus the movement since the park; the
  // real cell itself before any park).
  std::pair<int, int> Follow(int row, int column);

 private:
  bool parked_ = false, anchored_ = false;
  int parkRow_ = 0, parkColumn_ = 0;
  int anchorRow_ = 0, anchorColumn_ = 0;
  bool known_ = false;
  int lastRow_ = 0, lastColumn_ = 0;
};

}  // namespace pc::term
