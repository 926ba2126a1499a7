// The controlling terminal's modes, the restore stack and the signal handlers.
#include "console/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/machine.h"
#include "console/dos/replacefile.h"

namespace pc::term {

namespace {

// State the signal handlers read: fixed buffers, written only with the
// handled signals blocked.
constexpr size_t kMaxControl = 1024;
int g_fd = -1;
int g_wake[2] = {-1, -1};
bool g_active = false;
bool g_givenBack = false;  // a stop gave the terminal back, not yet taken again
termios g_saved{}, g_raw{};
char g_restore[kMaxControl];
size_t g_restoreLength = 0;
volatile std::sig_atomic_t g_resized = 0;
// A stop asked (SIGTSTP); exchanged by the wait loop, so none is lost
// between its look and its clearing.
std::atomic<int> g_stopAsked = 0;
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");
volatile std::sig_atomic_t g_continued = 0;  // SIGCONTs handled so far
std::sig_atomic_t g_continuedSeen = 0;       // ... when the wait loop last looked

constexpr int kFatal[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int kAll[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS,
                        SIGFPE,  SIGINT, SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction g_previous[sizeof kAll / sizeof kAll[0]];

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void Wake() {
  if (g_wake[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_wake[1], &byte, 1);
  }
}

// The terminal as the program found it; once until it is taken again, so a
// signal that ends a stopped program writes nothing over the shell's screen.
void RestoreTerminal() {
  if (!g_active || g_givenBack) return;
  WriteAll(g_fd, g_restore, g_restoreLength);
  tcsetattr(g_fd, TCSADRAIN, &g_saved);
  g_givenBack = true;
}

// Both end the program: a save's new file, half written, goes first.
void OnTerminate(int signo) {
  hostfile::RemovePendingFiles();
  RestoreTerminal();
  _exit(128 + signo);
}

void OnFatal(int signo) {  // installed with SA_RESETHAND | SA_NODEFER
  hostfile::RemovePendingFiles();
  RestoreTerminal();
  raise(signo);
}

void OnInterrupt(int) {
  const int saved = errno;
  pc::BreakSignal = 1;
  Wake();
  errno = saved;
}

void OnResize(int) {
  const int saved = errno;
  g_resized = 1;
  Wake();
  errno = saved;
}

// The stop is the wait loop's (FollowJobSignals): here it is only asked.
void OnStop(int) {
  const int saved = errno;
  g_stopAsked.store(1);
  Wake();
  errno = saved;
}

void OnContinue(int) {
  const int saved = errno;
  g_continued = g_continued + 1;
  Wake();
  errno = saved;
}

void Handle(int signo, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  for (int s : kAll) sigaddset(&sa.sa_mask, s);
  if (flags & SA_NODEFER) sigemptyset(&sa.sa_mask);
  sigaction(signo, &sa, previous);
}

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kAll) sigaddset(&set, s);
  return set;
}

sigset_t StopAndContinue() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

// Keeps every handled signal out for a scope. SIGTTOU and SIGTTIN stay in:
// a program in the background that writes its modes stops there, with the
// terminal still given back, until it is in the foreground again.
class BlockSignals {
 public:
  BlockSignals() {
    const sigset_t set = HandledSignals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

size_t CopyCapped(char* to, const std::string& from) {
  size_t n = std::min(from.size(), kMaxControl);
  std::memcpy(to, from.data(), n);
  return n;
}

}  // namespace

std::vector<ModeChange> TerminalModes(const TermCaps& caps) {
  std::vector<ModeChange> modes;
  // The alternate screen keeps the shell's lines for the end; without one
  // the PC screen is cleared away at the end.
  if (!caps.smcup.empty()) modes.push_back({caps.smcup, caps.rmcup});
  else modes.push_back({"", caps.clear});
  // Keypad mode: the keys send the strings terminfo lists for them.
  if (!caps.smkx.empty()) modes.push_back({caps.smkx, caps.rmkx});
  // No auto-wrap: a cell written in the last column never scrolls the screen.
  if (!caps.rmam.empty()) modes.push_back({caps.rmam, caps.smam});
  // At the end: the shell's pen, a visible cursor and its usual shape.
  std::string reset = caps.sgr0;
  reset += caps.cnorm;
  if (caps.cursorShapes) reset += caps.se.empty() ? "\x1b[0 q" : caps.se;
  modes.push_back({"", reset});
  // Mouse reports: buttons (1000), every move even with no button down, for
  // the joystick (1003), in the SGR form, which tells which button went up
  // and has no limit on the cell (1006).
  if (caps.mouse)
    modes.push_back({"\x1b[?1000h\x1b[?1003h\x1b[?1006h", "\x1b[?1006l\x1b[?1003l\x1b[?1000l"});
  // Bracketed paste: a paste comes marked, to be typed as one piece of text.
  if (!caps.pasteOn.empty()) modes.push_back({caps.pasteOn, caps.pasteOff});
  return modes;
}

std::string RestoreString(const std::vector<ModeChange>& modes) {
  std::string out;
  for (auto it = modes.rbegin(); it != modes.rend(); ++it) out += it->off;
  return out;
}

void ModeStack::SetOutermost(const ModeChange& mode) {
  if (outermost_) modes_.front() = mode;
  else modes_.insert(modes_.begin(), mode);
  outermost_ = true;
}

std::string ModeStack::Resume() const {
  std::string out;
  for (const ModeChange& m : modes_) out += m.on;
  return out;
}

bool FollowJobSignals(JobSteps& steps) {
  bool taken = false;
  for (;;) {
    if (steps.TakeStopAsked()) {
      steps.GiveBack();
      steps.StopUntilContinued();
      taken = true;
    } else if (steps.TakeContinued()) {
      // Stopped from outside (SIGSTOP): the shell may have set the
      // terminal its own way meanwhile.
      taken = true;
    } else {
      break;
    }
  }
  if (taken) steps.TakeBack();
  return taken;
}

std::unique_ptr<Tty> Tty::Open(std::string& error) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "no terminal (cannot open /dev/tty: " + std::string(std::strerror(errno)) + ")";
    return nullptr;
  }
  termios t;
  if (tcgetattr(fd, &t) != 0) {
    error = "no terminal (/dev/tty: " + std::string(std::strerror(errno)) + ")";
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<Tty>(new Tty(fd));
}

Tty::~Tty() {
  Restore();
  close(fd_);
}

void Tty::Enter() {
  if (entered_) return;
  BlockSignals block;
  if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  g_fd = fd_;
  tcgetattr(fd_, &g_saved);
  g_raw = g_saved;
  g_raw.c_iflag &= ~static_cast<tcflag_t>(
      IGNBRK | BRKINT |        // a line break reads as a NUL byte, never as a signal
      PARMRK |                 // no 0377 0 marks in front of bytes
      ISTRIP |                 // the eighth bit stays, so UTF-8 arrives whole
      INLCR | IGNCR | ICRNL |  // Enter arrives as CR (13), as the PC's Enter key gives it
      IXON);                   // Ctrl-S and Ctrl-Q are keys, not a pause of output
  g_raw.c_oflag &= ~static_cast<tcflag_t>(
      OPOST);                  // output as written: the presenter places the cursor itself
  g_raw.c_lflag &= ~static_cast<tcflag_t>(
      ECHO | ECHONL |          // typed keys are not echoed over the PC screen
      ICANON |                 // bytes arrive as typed, not a line at a time
      ISIG |                   // Ctrl-C arrives as byte 3, the decoder's Ctrl-Break
      IEXTEN);                 // Ctrl-V and Ctrl-O are keys, not line-editing commands
  g_raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);  // no parity bit
  g_raw.c_cflag |= CS8;        // characters of eight bits (code page 437, UTF-8)
  g_raw.c_cc[VMIN] = 1;        // a read returns with the first byte there;
  g_raw.c_cc[VTIME] = 0;       // poll(2), not the terminal, decides how long to wait
  tcsetattr(fd_, TCSADRAIN, &g_raw);
  g_resized = 0;
  g_stopAsked.store(0);
  g_continuedSeen = g_continued;
  entered_ = true;
  g_active = true;
  g_givenBack = false;
  Publish();
  size_t i = 0;
  for (int s : kAll) {
    void (*handler)(int) = OnTerminate;
    int flags = 0;
    for (int f : kFatal) if (f == s) handler = OnFatal, flags = SA_RESETHAND | SA_NODEFER;
    if (s == SIGINT) handler = OnInterrupt, flags = SA_RESTART;
    if (s == SIGWINCH) handler = OnResize, flags = SA_RESTART;
    if (s == SIGTSTP) handler = OnStop, flags = SA_RESTART;
    if (s == SIGCONT) handler = OnContinue, flags = SA_RESTART;
    Handle(s, handler, flags, &g_previous[i++]);
  }
}

void Tty::Publish() { g_restoreLength = CopyCapped(g_restore, modes_.Restore()); }

void Tty::Enable(const ModeChange& mode) {
  Write(mode.on);
  BlockSignals block;
  modes_.Push(mode);
  Publish();
}

void Tty::SetOutermost(const ModeChange& mode) {
  BlockSignals block;
  modes_.SetOutermost(mode);
  Publish();
}

void Tty::Restore() {
  if (!entered_) return;
  BlockSignals block;
  Write(modes_.Restore());
  modes_.Clear();
  tcsetattr(fd_, TCSADRAIN, &g_saved);
  g_active = false;
  g_restoreLength = 0;
  size_t i = 0;
  for (int s : kAll) sigaction(s, &g_previous[i++], nullptr);
  entered_ = false;
}

void Tty::Write(std::string_view bytes) const { WriteAll(fd_, bytes.data(), bytes.size()); }

long Tty::Read(char* buffer, size_t max) const {
  for (;;) {
    ssize_t n = read(fd_, buffer, max);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR || errno == EAGAIN) return -1;
    return 0;  // the terminal is gone
  }
}

bool Tty::IsSuspendKey(unsigned char byte) {
  // The user's own susp character counts too, but never ESC, which begins
  // every key sequence, nor a disabled (0) one.
  const unsigned char susp = g_saved.c_cc[VSUSP];
  const bool own = susp != 0 && susp != 27 && (susp < 32 || susp == 127);
  return byte == 26 || (own && byte == susp);
}

void Tty::Suspend() const {
  // As the terminal's own suspend key does: the whole foreground job stops
  // (a script that started the program included), and each process of it
  // that handles SIGTSTP, this one too, gives its terminal back first.
  kill(0, SIGTSTP);
}

bool Tty::TakeStopAsked() { return g_stopAsked.exchange(0) != 0; }

bool Tty::TakeContinued() {
  const std::sig_atomic_t now = g_continued;
  const bool continued = now != g_continuedSeen;
  g_continuedSeen = now;
  return continued;
}

void Tty::GiveBack() {
  BlockSignals block;
  RestoreTerminal();
}

// The stop signal's own default action does the stop, so the shell sees
// the job stopped as by the terminal's suspend key. SIGTSTP has that action
// only while the terminal is given back and the signal is raised while
// blocked: one stop, however many were asked; one asked after the continue
// stops the job again right there, still given back, and one asked after
// the handler is back is the wait loop's next stop.
void Tty::StopUntilContinued() {
  BlockSignals block;
  struct sigaction dfl, mine;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  const std::sig_atomic_t before = g_continued;
  const sigset_t both = StopAndContinue();
  // A continue sent since the stop was asked comes after it: no stop then
  // (raising the stop would throw that continue away).
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGCONT)) {
    raise(SIGTSTP);  // held back until the unblocking below
    sigprocmask(SIG_UNBLOCK, &both, nullptr);  // stops here; OnContinue counts the continue
    // In an orphaned process group (started by a parent without job
    // control, e.g. sh -c) the kernel drops a stop signal's default action:
    // stop all the same, for whoever sends SIGCONT. (A SIGCONT that came
    // after the raise cancelled the stop, and was counted.)
    if (g_continued == before) raise(SIGSTOP);
  } else {
    sigprocmask(SIG_UNBLOCK, &both, nullptr);  // OnContinue counts it
  }
  sigprocmask(SIG_BLOCK, &both, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  g_continuedSeen = g_continued;
}

void Tty::TakeBack() {
  BlockSignals block;
  tcsetattr(fd_, TCSADRAIN, &g_raw);
  Write(modes_.Resume());
  g_givenBack = false;
}

int Tty::wakeFd() const { return g_wake[0]; }

void Tty::DrainWake() const {
  char buffer[64];
  while (g_wake[0] >= 0 && read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}

void Tty::Size(int& rows, int& columns) const {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    columns = ws.ws_col;
  } else {
    rows = columns = 0;
  }
}

bool Tty::TakeResized() {
  bool r = g_resized != 0;
  g_resized = 0;
  return r;
}


}  // namespace pc::term
