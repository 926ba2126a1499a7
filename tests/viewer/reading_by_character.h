// The view loop's rules read literally, character by character: the
// reference the viewer's one scan of a line is compared against (the
// equivalence tests and the fast-path fuzz target). It keeps the viewer's
// own program state (LineBuffer, LinesShown, PagingOn, StopRequested, the
// brace colours, AnsiBuffer, CurrentAttr) and uses only the console and the
// kit, none of the viewer's scan.
#pragma once

#include <string>

namespace reference {

// Shows LineBuffer position by position: brace codes, the pause test, and
// every other character handed to Feed on its own.
void InterpretLine();
// One character: written at the cursor, or collected into AnsiBuffer and
// carried out when the sequence's final character has come.
void Feed(char c);
// The view loop over BulletinFile (each line read into LineBuffer), which
// it closes afterwards.
void ViewFile();
// ViewerMain with this view loop.
void ViewerMain();

}  // namespace reference
