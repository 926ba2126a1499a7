// Fuzz target: bulletin bytes through the whole viewer on the headless
// screen. The input's first bytes choose the command line and the display,
// then come the answers typed at the pauses and prompts, then the bulletin.
// At every wait the cursor is inside the text window, the window inside the
// screen and the line and sequence buffers within their sizes; a run ends
// with exit code 0 (or when the answers run out) and, after a normal end,
// with every window closed and the screen back in 25 lines.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "viewer/viewer.h"

namespace {

void CheckWait(const pc::Snapshot& s) {
  const TextWindowRect& w = TextWindow;
  fuzz::Check(w.Left >= 1 && w.Left <= w.Right && w.Right <= 80 && w.Top >= 1 &&
                  w.Top <= w.Bottom && w.Bottom <= s.rows,
              "text window inside the screen");
  fuzz::Check(s.cursorRow >= w.Top && s.cursorRow <= w.Bottom && s.cursorColumn >= w.Left &&
                  s.cursorColumn <= w.Right,
              "cursor inside the text window",
              std::to_string(s.cursorRow) + "," + std::to_string(s.cursorColumn));
  fuzz::Check(LineBuffer.size() <= 255, "line buffer within 255 characters");
  fuzz::Check(AnsiBuffer.size() <= 76, "escape sequence buffer within 76 characters");
  fuzz::Check(WindowDepth <= 4, "window stack no deeper than dialog, picker and notice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  const uint8_t flags = in.Next();
  const size_t answerBytes = in.Next();
  std::string answers = in.Take(answerBytes);
  const std::string bulletin = in.Rest();
  fuzz::WriteScratchFile("BULL.BBS", bulletin);

  auto s = fuzz::ViewerScreen(flags, answers);
  for (int i = 0; i < 40; ++i) s->Enter();
  s->onWait = [state = s.get()](const pc::Snapshot& snap) {
    CheckWait(snap);
    fuzz::AtWait(*state);
  };

  std::vector<std::string> args;
  if ((flags & 32) == 0) {
    args.push_back("BULL.BBS");
    if (flags & 1) args.push_back((flags & 64) ? "v" : "/V");
  }
  ViewerResetState();
  const int code = RunProgram(std::make_unique<pc::HeadlessBackend>(s), args, ViewerMain);
  s->onWait = nullptr;
  // A name typed in the dialog may lead anywhere on the host; a file
  // whose reads fail (as /proc/self/mem's do) ends with run-time error 100.
  fuzz::Check(code == 0 || code == pc::kScriptExhausted || code == 100, "exit code 0",
              std::to_string(code));
  if (code == 0) {
    fuzz::Check(WindowDepth == 0, "every window closed at the end", std::to_string(WindowDepth));
    fuzz::Check(s->finalScreen.rows == 25, "screen back in 25 lines");
  }
  ViewerResetState();
  return 0;
}
