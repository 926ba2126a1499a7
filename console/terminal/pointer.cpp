// Relative tracking of the real pointer from the park cell.
#include "console/terminal/pointer.h"

namespace pc::term {

void PointerTracker::Park(int row, int column) {
  parked_ = true;
  parkRow_ = row;
  parkColumn_ = column;
  // Movement counts from where the real pointer is now; where it is not
  // known yet, from its first report.
  anchored_ = known_;
  anchorRow_ = lastRow_;
  anchorColumn_ = lastColumn_;
}

std::pair<int, int> PointerTracker::Follow(int row, int column) {
  known_ = true;
  lastRow_ = row;
  lastColumn_ = column;
  if (!parked_) return {row, column};
  if (!anchored_) {
    anchored_ = true;
    anchorRow_ = row;
    anchorColumn_ = column;
  }
  return {parkRow_ + row - anchorRow_, parkColumn_ + column - anchorColumn_};
}

}  // namespace pc::term
