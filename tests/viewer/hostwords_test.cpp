// The viewer's host words: --baud, --check and --ice only as leading words,
// --help and --version wherever they are among them, bad speeds and unknown
// words refused before anything starts, "-" for standard input; the help
// text that names them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "viewer/hostwords.h"

namespace {

TEST(ViewerHostOptions, TheHelpTextNamesEveryWord) {
  const std::string_view help = kViewer.help;
  for (std::string_view word : {"--help", "--version", "./--help", "/V", "/?", "--baud N", "--check", "--ice", "  -  ",
                                "kro --baud 2400", "kro --check", "kro --ice", "| kro -"})
    EXPECT_NE(help.find(word), std::string_view::npos) << word;
  EXPECT_EQ(help.back(), '\n');
}

struct Parsed {
  bool settled = false;
  int code = -7;
  ViewerHostOptions options;
  std::string out, err;
};

std::string Drain(std::FILE* f) {
  std::rewind(f);
  char buf[8192];
  std::string text(buf, std::fread(buf, 1, sizeof buf, f));
  std::fclose(f);
  return text;
}

Parsed Parse(std::vector<std::string> words) {
  std::vector<char*> argv;
  std::string program = "kro";
  argv.push_back(program.data());
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Parsed p;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  p.settled = ParseViewerOptions(static_cast<int>(words.size() + 1), argv.data(), p.options, p.code, out, err);
  p.out = Drain(out);
  p.err = Drain(err);
  return p;
}

// Runs `body` with standard input on `fd` (closed afterwards).
template <typename F>
void WithStdin(int fd, F body) {
  const int saved = dup(STDIN_FILENO);
  dup2(fd, STDIN_FILENO);
  close(fd);
  body();
  dup2(saved, STDIN_FILENO);
  close(saved);
}

TEST(ViewerHostOptions, LeadingWordsOnlyAndTheDosArgumentsKeepTheirMeaning) {
  struct Case {
    std::vector<std::string> words;
    uint32_t baud;
    bool check;
    std::vector<std::string> args;
    bool ice = false;
  };
  const std::vector<Case> cases = {
      {{}, 0, false, {}},
      {{"NEWS.BBS", "/V"}, 0, false, {"NEWS.BBS", "/V"}},
      {{"--baud", "2400", "NEWS.BBS", "/V"}, 2400, false, {"NEWS.BBS", "/V"}},
      {{"--baud=110"}, 110, false, {}},
      {{"--baud", "115200", "--baud", "300", "/?"}, 300, false, {"/?"}},
      {{"NEWS.BBS", "--baud", "2400"}, 0, false, {"NEWS.BBS", "--baud", "2400"}},
      {{"NEWS.BBS", "--frob"}, 0, false, {"NEWS.BBS", "--frob"}},
      {{"--check", "A.BBS", "--baud", "300", "B.BBS"}, 300, true, {"A.BBS", "B.BBS"}},
      {{"--baud", "9600", "--check", "A.BBS"}, 9600, true, {"A.BBS"}},
      {{"A.BBS", "--check", "B.BBS"}, 0, false, {"A.BBS", "--check", "B.BBS"}},
      {{"./-", "/V"}, 0, false, {"./-", "/V"}},
      {{"--", "--help", "/V"}, 0, false, {"--help", "/V"}},
      {{"--check", "--", "--frob", "./--help"}, 0, true, {"--frob", "./--help"}},
      {{"-x"}, 0, false, {"-x"}},
      {{"--ice", "ART.ANS", "/V"}, 0, false, {"ART.ANS", "/V"}, true},
      {{"--baud", "2400", "--ice", "ART.ANS"}, 2400, false, {"ART.ANS"}, true},
      {{"--check", "A.ANS", "--ice"}, 0, true, {"A.ANS"}, true},
      {{"ART.ANS", "--ice"}, 0, false, {"ART.ANS", "--ice"}},  // after the DOS arguments: a word of theirs
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.words);
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words[0] + " ...");
    EXPECT_FALSE(p.settled);
    EXPECT_EQ(p.code, -7);
    EXPECT_EQ(p.options.baud, c.baud);
    EXPECT_EQ(p.options.check, c.check);
    EXPECT_EQ(p.options.ice, c.ice);
    EXPECT_EQ(p.options.args, c.args);
    EXPECT_EQ(p.out + p.err, "");
  }
  // --help and --version answer wherever they are among the host words.
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--baud", "2400", "--help", "NEWS.BBS"}, {"--check", "--help"}, {"--check", "A.BBS", "--help"},
           {"--check", "A.BBS", "--version", "--frob"}}) {
    const Parsed p = Parse(words);
    SCOPED_TRACE(words[1]);
    EXPECT_TRUE(p.settled);
    EXPECT_EQ(p.code, 0);
    const bool version = std::find(words.begin(), words.end(), "--version") != words.end();
    EXPECT_EQ(p.out, version ? "kro " + std::string(ProgramVersion()) + "\n" : std::string(kViewer.help));
    EXPECT_EQ(p.err, "");
  }
}

TEST(ViewerHostOptions, ABadWordIsOneLineOnStandardErrorAndStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--baud"}, {"--baud", "109"}, {"--baud", "115201"}, {"--baud", "2400x"}, {"--baud", ""},
      {"--baud", "-300"}, {"--baud=", "2400"}, {"--baud", "0002400000"}, {"--check"}, {"--baud", "300", "--check"},
      {"--BAUD", "300"}, {"--frob"}, {"--help=x"}, {"--check", "A.BBS", "--frob"}, {"--check", "--"}};
  for (const auto& words : cases) {
    const Parsed p = Parse(words);
    SCOPED_TRACE(words.size() > 1 ? words[0] + " " + words[1] : words[0]);
    EXPECT_TRUE(p.settled);
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.out, "");
    EXPECT_TRUE(std::regex_match(p.err, std::regex("kro: [^\n]+\n"))) << p.err;
  }
  EXPECT_EQ(Parse({"--baud", "12"}).err,
            "kro: --baud: \"12\" is not a speed in bits per second from 110 to 115200\n");
  EXPECT_EQ(Parse({"--frob"}).err,
            "kro: --frob: no such option (see kro --help); a file of that name opens as ./--frob\n");
}

TEST(ViewerHostOptions, DashIsStandardInputUnlessThatIsATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  WithStdin(fds[0], [] {
    EXPECT_EQ(Parse({"-", "/V"}).options.args, (std::vector<std::string>{"/dev/fd/0", "/V"}));
    EXPECT_EQ(Parse({"--baud", "300", "-"}).options.args, (std::vector<std::string>{"/dev/fd/0"}));
    EXPECT_EQ(Parse({"NEWS.BBS", "-"}).options.args, (std::vector<std::string>{"NEWS.BBS", "-"}));
    // The check prints the names as given, "-" included.
    EXPECT_EQ(Parse({"--check", "A.BBS", "-"}).options.args, (std::vector<std::string>{"A.BBS", "-"}));
  });
  const int tty = posix_openpt(O_RDWR | O_NOCTTY);
  if (tty < 0) GTEST_SKIP() << "no pseudo-terminal";
  grantpt(tty);
  unlockpt(tty);
  WithStdin(tty, [] {
    const Parsed p = Parse({"-"});
    EXPECT_TRUE(p.settled);
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.err, "kro: -: standard input is a terminal; pipe a bulletin into kro - or redirect one "
                     "(kro - < FILE)\n");
    const Parsed check = Parse({"--check", "A.BBS", "-"});
    EXPECT_TRUE(check.settled);
    EXPECT_EQ(check.code, 2);
    EXPECT_NE(check.err.find("kro --check - < FILE"), std::string::npos) << check.err;
  });
}

}  // namespace
