// The viewer's program-level state, alive for the whole run, and its reset to
// the zero-filled storage the program starts with.
#include "viewer/viewer.h"

uint16_t StartMode = 0;
std::string VersionLabel;
TextFile BulletinFile;
std::string LineBuffer;
int16_t LinesShown = 0;
int16_t LowestRow = 1;
bool PagingOn = false;
bool StopRequested = false;
uint16_t BraceForeground = 0;
uint16_t BraceBackground = 0;
std::string DisplayMode;
std::string FileSpec;

void ViewerResetState() {
  StartMode = 0;
  VersionLabel.clear();
  ResetTextFile(BulletinFile);
  LineBuffer.clear();
  LinesShown = 0;
  LowestRow = 1;
  PagingOn = false;
  StopRequested = false;
  BraceForeground = 0;
  BraceBackground = 0;
  DisplayMode.clear();
  FileSpec.clear();
  AnotherAnswer.clear();
  AnsiBuffer.clear();
  ArtReset();
  PcBoardReset();
  ModemReset();
}
