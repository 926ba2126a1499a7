// The editor's host words: --help and --version in its own name, and a help
// text that names them and the way to a file called --help.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cfgedit/cfgedit.h"

namespace {

TEST(EditorHostWords, HelpAndVersionInTheEditorsName) {
  for (std::string word : {"--help", "--version"}) {
    std::string program = "peltravo";
    char* argv[] = {program.data(), word.data(), nullptr};
    std::FILE* out = std::tmpfile();
    int code = -7;
    EXPECT_TRUE(HandleHostOptions(2, argv, kEditor, code, out));
    EXPECT_EQ(code, 0);
    std::rewind(out);
    char buf[4096];
    const std::string text(buf, std::fread(buf, 1, sizeof buf, out));
    std::fclose(out);
    EXPECT_EQ(text, word == "--help" ? std::string(kEditor.help) : "peltravo " + std::string(ProgramVersion()) + "\n");
  }
}

TEST(EditorHostWords, TheHelpTextNamesEveryWord) {
  const std::string_view help = kEditor.help;
  for (std::string_view word : {"Usage: peltravo FILE", "--help", "--version", "./--help", "F1", "Esc"})
    EXPECT_NE(help.find(word), std::string_view::npos) << word;
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
