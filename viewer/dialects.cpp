// The dialect in force for the run's bulletins, and each line handed to its
// interpreter.
#include "viewer/dialects.h"

#include "viewer/viewer.h"

Dialect BulletinCodes = Dialect::Brace;

void InterpretLineView(std::string_view line) {
  switch (BulletinCodes) {
    case Dialect::Brace: InterpretBraceLine(line); return;
    case Dialect::Pipe: InterpretPipeLine(line); return;
    case Dialect::PcBoard: InterpretPcBoardLine(line); return;
    case Dialect::CtrlA: InterpretCtrlALine(line); return;
    case Dialect::Ansi: InterpretArtLine(line); return;
  }
}
