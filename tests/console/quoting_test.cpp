// Outside text in messages: the forms GNU ls gives the same names, the
// shell giving back the original bytes from the quoted form, and the bytes
// a terminal acts on never coming out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/quoting.h"
#include "hardening/terminal_bytes.h"

namespace {

struct Case {
  const char* what;
  std::string text, quoted;
};

// The quoted forms are what `ls --quoting-style=shell-escape` prints for the
// same names (GNU coreutils 9).
const Case kCases[] = {
    {"plain name", "NEWS.BBS", "NEWS.BBS"},
    {"blanks, quotes and $ stay", "it's a \"$x\".bbs", "it's a \"$x\".bbs"},
    {"UTF-8 letters stay", "\xC3\xBC" "bung.bbs", "\xC3\xBC" "bung.bbs"},
    {"empty", "", ""},
    {"title and clear", "A\033]0;PWNED\a\033[2J\2331m.BBS", "'A'$'\\033'']0;PWNED'$'\\a\\033''[2J'$'\\233''1m.BBS'"},
    {"newline", "ok\nx.bbs", "'ok'$'\\n''x.bbs'"},
    {"tab", "a\tb", "'a'$'\\t''b'"},
    {"lettered controls", "a\001b\bc\vd\fe\rf\037g", "'a'$'\\001''b'$'\\b''c'$'\\v''d'$'\\f''e'$'\\r''f'$'\\037''g'"},
    {"DEL", "del\177.bbs", "'del'$'\\177''.bbs'"},
    {"C1 in UTF-8", "u\xC2\x9B.bbs", "'u'$'\\302\\233''.bbs'"},
    {"NEL in UTF-8", "nel\xC2\x85", "'nel'$'\\302\\205'"},
    {"raw C1 first", "\x9B", "''$'\\233'"},
    {"invalid byte", "bad\xFF.bbs", "'bad'$'\\377''.bbs'"},
    {"cut sequence", "x\xC2", "'x'$'\\302'"},
    {"overlong slash", "over\xC0\xAF", "'over'$'\\300\\257'"},
    {"surrogate", "surr\xED\xA0\x80", "'surr'$'\\355\\240\\200'"},
    {"line separator", "ls\xE2\x80\xA8x", "'ls'$'\\342\\200\\250''x'"},
    {"two escapes together", "\033\033", "''$'\\033\\033'"},
    {"apostrophe first", "'\033", "''\\'''$'\\033'"},
    {"backslash is literal in quotes", "a\\b\033", "'a\\b'$'\\033'"},
    {"octal then digit", "x\0177y", "'x'$'\\017''7y'"},
    {"NUL", std::string("n\0l", 3), "'n'$'\\000''l'"},
};

// What bash makes of `word` as a word of a command line.
std::string AsTheShellReadsIt(const std::string& word) {
  int fds[2];
  if (pipe(fds) != 0) return "(no pipe)";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    const std::string script = "printf %s " + word;
    execlp("bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

TEST(Quoting, NamesAreQuotedAsLsQuotesThem) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QuotedForTerminal(c.text), c.quoted);
    EXPECT_EQ(ShowsAsText(c.text), c.text == c.quoted);
    EXPECT_FALSE(TerminalActsOn(QuotedForTerminal(c.text)));
    EXPECT_FALSE(TerminalActsOn(EscapedForTerminal(c.text)));
    EXPECT_EQ(QuotedForTerminal(c.text).find('\n'), std::string::npos);
  }
  // The checker itself catches what it is there for (it splits lines at \n
  // and lets a line separator pass, which names do not get either).
  for (const Case& c : kCases) {
    const bool splits = c.text.find('\n') != std::string::npos || c.text.find("\xE2\x80\xA8") != std::string::npos;
    EXPECT_EQ(TerminalActsOn(c.text) || splits, c.text != c.quoted) << c.what;
  }
}

TEST(Quoting, TheShellGivesBackTheOriginalBytes) {
  if (system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  for (const Case& c : kCases) {
    if (c.text.empty() || c.text.find('\0') != std::string::npos || c.text == c.quoted) continue;
    EXPECT_EQ(AsTheShellReadsIt(QuotedForTerminal(c.text)), c.text) << c.what;
  }
}

TEST(Quoting, EscapedTextKeepsEverythingElseAsItIs) {
  EXPECT_EQ(EscapedForTerminal("\033[31;99m"), "\\033[31;99m");
  EXPECT_EQ(EscapedForTerminal("Caf\x82 \"noir\""), "Caf\\202 \"noir\"");
  EXPECT_EQ(EscapedForTerminal("line\nnext"), "line\\nnext");
  EXPECT_EQ(EscapedForTerminal("C:\\ART"), "C:\\ART");
  EXPECT_EQ(EscapedForTerminal("\xE2\x94\x80 box"), "\xE2\x94\x80 box");
}

// Every single byte, and every byte after a UTF-8 lead, comes out safe.
TEST(Quoting, NoByteValueGetsThrough) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += (a >= 0xC0 ? 1 : 255)) {
      const std::string text = {'x', static_cast<char>(a), static_cast<char>(b), 'y'};
      ASSERT_FALSE(TerminalActsOn(QuotedForTerminal(text))) << a << " " << b;
      ASSERT_FALSE(TerminalActsOn(EscapedForTerminal(text))) << a << " " << b;
    }
  }
}

}  // namespace
