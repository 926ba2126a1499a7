// --help and --version: which command lines they answer, what they print,
// and a failed write reported as a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "console/hostoptions.h"

namespace {

struct Outcome {
  bool handled = false;
  int code = -7;
  std::string text;
};

Outcome Answer(std::vector<std::string> words, std::string_view help = "HELP TEXT\n") {
  std::vector<char*> argv;
  std::string program = "kro";
  argv.push_back(program.data());
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Outcome o;
  std::FILE* out = std::tmpfile();
  o.handled = HandleHostOptions(static_cast<int>(words.size() + 1), argv.data(), "kro", help, o.code, out);
  std::rewind(out);
  char buf[4096];
  size_t n = std::fread(buf, 1, sizeof buf, out);
  o.text.assign(buf, n);
  std::fclose(out);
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
  EXPECT_EQ(version.text, "kro " + std::string(ProgramVersion()) + "\n");
  EXPECT_TRUE(std::regex_match(std::string(ProgramVersion()), std::regex(R"(\d+\.\d+\.\d+)")))
      << ProgramVersion();
}

TEST(HostOptions, EveryOtherCommandLineIsLeftToTheProgram) {
  // The DOS forms keep their meaning; anything else is a file name.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"/?"}, {"?"}, {"-h"}, {"--HELP"}, {"./--help"}, {"--help=x"}, {"--versio"},
      {"WELCOME.BBS", "--help"}, {"", "--help"}, {" --help"}};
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
  std::string program = "kro", word = "--help";
  char* argv[] = {program.data(), word.data(), nullptr};
  int code = -7;
  EXPECT_TRUE(HandleHostOptions(2, argv, "kro", kViewerHelp, code, full));
  EXPECT_EQ(code, 1);
  std::fclose(full);
}

TEST(HostOptions, TheProgramsHelpTextsNameTheirOptions) {
  for (std::string_view help : {kViewerHelp, kEditorHelp}) {
    EXPECT_NE(help.find("--help"), std::string_view::npos);
    EXPECT_NE(help.find("--version"), std::string_view::npos);
    EXPECT_NE(help.find("./--help"), std::string_view::npos);
    EXPECT_EQ(help.back(), '\n');
  }
  EXPECT_NE(kViewerHelp.find("/V"), std::string_view::npos);
  EXPECT_NE(kViewerHelp.find("/?"), std::string_view::npos);
}

}  // namespace
