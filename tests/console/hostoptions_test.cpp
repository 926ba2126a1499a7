// The host words every program shares: which command lines --help and
// --version answer, what they print, a failed write reported as a failure,
// and a refused command line in the program's own name.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "console/hostoptions.h"

namespace {

// A program of its own name, so that nothing here holds for one program only.
constexpr HostProgram kProgram = {"prog", "HELP TEXT\n"};

std::string Drain(std::FILE* f) {
  std::rewind(f);
  char buf[4096];
  std::string text(buf, std::fread(buf, 1, sizeof buf, f));
  std::fclose(f);
  return text;
}

// The -7 in code is a value no test here expects as a status, so finding it afterwards shows that
// the call left code alone.
struct Outcome {
  bool handled = false;
  int code = -7;
  std::string text;
};

Outcome Answer(std::vector<std::string> words) {
  std::vector<char*> argv;
  std::string program = "prog";
  argv.push_back(program.data());
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Outcome o;
  std::FILE* out = std::tmpfile();
  o.handled = HandleHostOptions(static_cast<int>(words.size() + 1), argv.data(), kProgram, o.code, out);
  o.text = Drain(out);
  return o;
}

TEST(HostOptions, HelpAndVersionAreAnsweredOnTheirOutput) {
  Outcome help = Answer({"--help"});
  EXPECT_TRUE(help.handled);
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.text, "HELP TEXT\n");

  Outcome version = Answer({"--version", "ignored.bbs"});
  EXPECT_TRUE(version.handled);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.text, "prog " + std::string(ProgramVersion()) + "\n");
  EXPECT_TRUE(std::regex_match(std::string(ProgramVersion()), std::regex(R"(\d+\.\d+\.\d+)")))
      << ProgramVersion();
}

TEST(HostOptions, EveryOtherCommandLineIsLeftToTheProgram) {
  // The DOS forms keep their meaning; anything else is a file name.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"/?"}, {"?"}, {"-h"}, {"--HELP"}, {"./--help"}, {"--help=x"}, {"--versio"},
      {"WELCOME.BBS", "--help"}, {"", "--help"}, {" --help"}, {"--", "--help"}};
  for (const auto& words : cases) {
    SCOPED_TRACE(testing::PrintToString(words));
    Outcome o = Answer(words);
    EXPECT_FALSE(o.handled) << (words.empty() ? "(none)" : words[0]);
    EXPECT_EQ(o.code, -7);
    EXPECT_EQ(o.text, "");
  }
}

TEST(HostOptions, AFailedWriteEndsWithStatusOne) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  int code = -7;
  EXPECT_TRUE(AnswerHelpOrVersion("--help", kProgram, code, full));
  EXPECT_EQ(code, 1);
  std::fclose(full);
}

// Every refusal is one line that begins with the program's name, status 2;
// an unknown word is quoted and pointed to --help and to ./WORD.
TEST(HostOptions, ARefusedCommandLineIsOneLineInTheProgramsName) {
  struct Case {
    bool unknownWord;
    std::string text;
    std::string want;
  } cases[] = {
      {false, "--rate needs a number", "prog: --rate needs a number\n"},
      {true, "--frob", "prog: --frob: no such option (see prog --help); a file of that name opens as ./--frob\n"},
      {true, "--a\nb", "prog: '--a'$'\\n''b': no such option (see prog --help); a file of that name opens as "
                       "'./--a'$'\\n''b'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::FILE* err = std::tmpfile();
    int code = -7;
    EXPECT_TRUE(c.unknownWord ? RefuseUnknownHostWord(kProgram, c.text, code, err)
                              : RefuseCommandLine(kProgram, c.text, code, err));
    EXPECT_EQ(code, kUsageStatus);
    EXPECT_EQ(Drain(err), c.want);
  }
  EXPECT_EQ(kUsageStatus, 2);
}

}  // namespace
