// The ANSI escape interpreter of the viewer: what an escape sequence does on
// the console, and the sequence pending between the pieces of text the scan
// of a line hands on (read in the dialect's form: this board's, or the art
// scene's, whose sequences viewer/art.cpp carries out). Known (ECMA-48 control sequences): cursor up, down,
// right, left and position, erase display (whole screen only), erase to end
// of line, and select graphic rendition. Everything else is swallowed.
//
// The interpreter's state is AnsiBuffer, the pending sequence's characters
// from its ESC on: a sequence cut by a line's end or by a brace code inside
// it waits there and goes on with the characters handed on next; it is read
// by the one parser of sequences (viewer/sequence.h) whole, as one lying in
// the text is read where it lies.
#include <algorithm>
#include <cstdint>

#include "viewer/sequence.h"
#include "viewer/viewer.h"

std::string AnsiBuffer;

namespace {

constexpr char kEsc = 27;

}  // namespace

void ActOnSequence(const AnsiSequence& q) {
  if (!q.control) return;
  int16_t p1 = q.p[1];
  switch (q.final) {
    case 'm': CurrentAttr = q.attr; break;
    case 'A': MoveCursor(CursorX(), CursorY() - (p1 == 0 ? 1 : p1)); break;
    case 'B': MoveCursor(CursorX(), CursorY() + (p1 == 0 ? 1 : p1)); break;
    case 'C': MoveCursor(CursorX() + (p1 == 0 ? 1 : p1), CursorY()); break;
    case 'D': MoveCursor(CursorX() - (p1 == 0 ? 1 : p1), CursorY()); break;
    case 'H':
    case 'f': {
      int16_t p2 = q.p[2];
      if (p1 == 0) p1 = p2 = 1;
      MoveCursor(p2, p1);
      break;
    }
    case 'J':
      if (p1 == 2) ClearWindow();
      break;
    case 'K':
    case 'k': ClearToEol(); break;
    default: break;
  }
}

template <SequenceForm kForm>
void AnsiExecute(const AnsiSequence& q) {
  if constexpr (kForm == SequenceForm::Art) {
    ActOnArtSequence(q);
  } else {
    ActOnSequence(q);
  }
  AnsiBuffer.clear();
  if (q.final == kEsc) AnsiBuffer.push_back(kEsc);
}

template <SequenceForm kForm>
size_t ContinueSequence(std::string_view line, size_t i, AnsiSequence& q) {
  const size_t had = AnsiBuffer.size();
  const size_t limit = std::min(line.size(), i + (ansi::kLongestSequence - had));
  size_t cut = limit;
  if constexpr (kForm == SequenceForm::Brace) {
    cut = i;
    while (cut < limit && line[cut] != '{') ++cut;
  }
  AnsiBuffer.append(line.data() + i, cut - i);
  q = ParseSequence<kForm>(AnsiBuffer.data(), 0, AnsiBuffer.size());
  if (!q.complete) return cut;
  AnsiBuffer.resize(q.last + 1);
  return i + (q.last + 1 - had);
}

template void AnsiExecute<SequenceForm::Brace>(const AnsiSequence&);
template void AnsiExecute<SequenceForm::Plain>(const AnsiSequence&);
template void AnsiExecute<SequenceForm::Art>(const AnsiSequence&);
template size_t ContinueSequence<SequenceForm::Brace>(std::string_view, size_t, AnsiSequence&);
template size_t ContinueSequence<SequenceForm::Plain>(std::string_view, size_t, AnsiSequence&);
template size_t ContinueSequence<SequenceForm::Art>(std::string_view, size_t, AnsiSequence&);

void AnsiReset() {
  AnsiBuffer.clear();
  AnsiBuffer.reserve(ansi::kLongestSequence + 1);
}

void AnsiFeed(char c) {
  if (AnsiBuffer.empty() && c != kEsc) {
    ConsoleWrite(std::string_view(&c, 1));
    return;
  }
  AnsiSequence q;
  ContinueSequence(std::string_view(&c, 1), 0, q);
  if (q.complete) AnsiExecute(q);
}
