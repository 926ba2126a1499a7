// The dialect in force for the run's bulletins, and each line handed to its
// interpreter.
#include "viewer/dialects.h"

#include "viewer/viewer.h"

Dialect BulletinCodes = Dialect::Brace;

// This board's own codes called directly: the view loop's common case stays
// one call the optimiser can see through (1.7 % of the mixed bulletin's
// view through the table's pointer).
void InterpretLineView(std::string_view line) {
  if (BulletinCodes == Dialect::Brace) {
    InterpretBraceLine(line);
    return;
  }
  DialectInForce().interpret(line);
}
