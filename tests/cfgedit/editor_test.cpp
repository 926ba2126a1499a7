// The configuration editor run as a whole on the headless screen, in a
// scratch current directory: the usage window, the notice for a new file,
// the form, saving on F1, abandoning on Esc, and a save that fails.
#include <chrono>
#include <functional>

#include "console/headless.h"
#include "console/runtime.h"
#include "screenkit/screenkit.h"
#include "scratch_dir.h"

namespace {

using Lines = std::vector<std::string>;

// A test queues its whole script of keys and captures in state_ first and then calls Run, which
// plays it through EditorMain. The test shares state_ with the backend, so the final screen can
// still be examined after the program has ended.
class Editor : public ScratchDir {
 protected:
  int Run(std::vector<std::string> args) {
    return RunProgram(std::make_unique<pc::HeadlessBackend>(state_), std::move(args), EditorMain);
  }
  // Takes a copy of the screen when the script reaches this point.
  pc::HeadlessState& Capture(pc::Snapshot& into) {
    // The copy is made later, while Run plays the script, so the snapshot must outlive Run. The
    // state is returned so that the key answering the captured screen can be chained on.
    return state_->Then([&into] { into = pc::Screen(); });
  }
  std::shared_ptr<pc::HeadlessState> state_ = std::make_shared<pc::HeadlessState>();
};

// The text as WriteCentered places it between columns c and c + w.
void ExpectCentered(const pc::Snapshot& s, int row, int c, int w, std::string_view text) {
  // Both halves are whole-number divisions: "[ Oops! ]" has 9 characters, so in a window at column
  // 5 with width 70 it starts at 5 + 35 - 4 = 36.
  int start = c + w / 2 - static_cast<int>(text.size()) / 2;
  EXPECT_EQ(s.Text(row, start, static_cast<int>(text.size())), text) << "row " << row;
}

void ExpectBlankScreen(const pc::Snapshot& s) {
  for (int row = 1; row <= 25; ++row) {
    // ASSERT leaves this helper at the first wrong cell, which avoids up to 2000 messages for one
    // bad screen; the calling test goes on.
    ASSERT_EQ(s.Text(row), std::string(80, ' ')) << "row " << row;
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(s.Attr(row, column), 0x07);
  }
  EXPECT_FALSE(s.CursorHidden());
  EXPECT_EQ(s.cursorStart, 6);
  EXPECT_EQ(s.cursorEnd, 7);
}

const char* const kLabels[] = {
    "Path\\Name of Log....:", "{Color Output File..:", "RIP Output File.....:",
    "BBS Name............:", "SysOps Full Name....:", "Exclude Lvl 1.......:",
    "Exclude Lvl 2.......:", "Exclude Lvl 3.......:", "Display Lvls (Y/N)..:",
    "Display Time (L/S)..:", "Number Ext Headers..:", "Path to Ext Headers.:"};

// The form as every edit shows it, for the file name given.
// `coveredRow` is a label row that a long value has written over.
void ExpectForm(const pc::Snapshot& s, std::string_view name, int coveredRow = 0) {
  // In the PC character set 201 and 188 are the top left and bottom right corners of a double-line
  // frame.
  EXPECT_EQ(s.Char(1, 1), 201);
  EXPECT_EQ(s.Attr(1, 1), 0x1B);
  EXPECT_EQ(s.Char(24, 80), 188);
  ExpectCentered(s, 1, 1, 80, "[ Glimmerow/Dresmarkline Configuration Utility v2.0 ]");
  EXPECT_EQ(s.Attr(1, 41), 0x1F);
  std::string bottomLeft = "[ " + std::string(name) + " ]";
  EXPECT_EQ(s.Text(24, 3, static_cast<int>(bottomLeft.size())), bottomLeft);
  EXPECT_EQ(s.Attr(24, 3), 0x1C);
  // The 26 characters run from column 55 to 80, so the last two are the frame's own line and its
  // corner.
  EXPECT_EQ(s.Text(24, 55, 26), "[ F1=Save \xAE\xAF Esc=Abort ]\xCD\xBC");
  EXPECT_EQ(s.Attr(24, 55), 0x1A);
  for (int k = 1; k <= 12; ++k) {
    // Label k stands on row k + 1, so coveredRow 5 skips label 4. The default 0 matches no row and
    // skips nothing.
    if (k + 1 == coveredRow) continue;
    EXPECT_EQ(s.Text(k + 1, 2, 21), kLabels[k - 1]);
    EXPECT_EQ(s.Attr(k + 1, 2), 0x1E);
  }
  // the lower panel: a blank magenta box across the interior
  for (int row = 19; row <= 23; ++row) EXPECT_EQ(s.Text(row, 2, 78), std::string(78, ' '));
  EXPECT_EQ(s.Attr(19, 2), 0x5E);
  EXPECT_EQ(s.Attr(21, 40), 0x5F);
  EXPECT_EQ(s.Attr(23, 79), 0x5E);
  // Row 18 still has the form's colours, which fixes the top of the panel at row 19.
  EXPECT_EQ(s.Attr(18, 40), 0x1F);
}

TEST_F(Editor, WithoutANameShowsTheUsageAndEndsWithZero) {
  pc::Snapshot usage;
  // The capture is queued before the key, so it shows the window while it waits; the other way
  // round the window would already be gone.
  Capture(usage).Type("q");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(usage.Char(5, 5), 201);
  EXPECT_EQ(usage.Attr(5, 5), 0x4E);
  ExpectCentered(usage, 5, 5, 70, "[ Oops! ]");
  ExpectCentered(usage, 16, 5, 70, "[ Press any key to continue ]");
  EXPECT_EQ(usage.Attr(5, 40), 0x4F);
  const char* const lines[] = {
      "You did not pass the name of the configuration file",
      "on the command line!  The proper way to execute    ",
      "this program is: PELTRAVO <filename.cfg> where       ",
      "filename.cfg is the name and extension of the file ",
      "PlimStats will get your configuration information  ",
      "from.  If the file already exists, you will enter  ",
      "in EDIT mode.  If the file does not exist, it will ",
      "be created for you to enter your information.      "};
  // The trailing spaces in the lines count towards their length and so shift where the centred
  // text starts.
  for (int k = 0; k < 8; ++k) ExpectCentered(usage, 7 + k, 5, 70, lines[k]);
  // Column 15 is the first letter of the 51-character first line: 5 + 35 - 25.
  EXPECT_EQ(usage.Attr(7, 15), 0x4F);
  // The window covers columns 5 to 74 and rows 5 to 16, so its shadow falls on column 75 and row
  // 17.
  EXPECT_EQ(usage.Attr(10, 75), 0x08) << "shadow to the right";
  EXPECT_EQ(usage.Attr(17, 40), 0x08);
  EXPECT_TRUE(usage.CursorHidden());
  ExpectBlankScreen(state_->finalScreen);
  EXPECT_TRUE(Names().empty());
}

TEST_F(Editor, ANewFileIsAnnouncedEditedAndWrittenOnF1) {
  pc::Snapshot notice, form;
  Capture(notice).Type(" ");
  Capture(form).Ext(kScanF1);
  EXPECT_EQ(Run({"test.cfg"}), 0);

  ExpectCentered(notice, 5, 5, 70, "[ Notice! ]");
  ExpectCentered(notice, 6, 5, 70, "The configuration file name you passed on the command line:");
  ExpectCentered(notice, 8, 5, 70, "TEST.CFG");
  ExpectCentered(notice, 10, 5, 70, "DOES NOT exist in the current directory!");
  ExpectCentered(notice, 12, 5, 70, "Press any key to create and edit this new configuration file.");
  EXPECT_EQ(notice.Char(13, 74), 188);

  ExpectForm(form, "TEST.CFG");
  EXPECT_EQ(form.cursorRow, 2) << "editing on field 1";
  EXPECT_EQ(form.cursorColumn, 24);
  EXPECT_FALSE(form.CursorHidden());
  EXPECT_EQ(form.Attr(2, 24), 0x0A);
  // Field 1 is 55 characters wide, columns 24 to 78, and is lit over its full width while it is
  // edited.
  EXPECT_EQ(form.Attr(2, 78), 0x0A);
  EXPECT_EQ(form.Attr(3, 24), 0x1F);

  // The name was passed in lower case, but a file that did not exist is created under the
  // upper-case name.
  ASSERT_EQ(Names(), Lines{"TEST.CFG"});
  EXPECT_EQ(ReadFile("TEST.CFG"),
            ConfigBytes({std::string(55, ' '), "", "", "", "", "", "", "", "", "", "1", "\\"}));
  ExpectBlankScreen(state_->finalScreen);
}

TEST_F(Editor, AnExistingFileIsLoadedEditedAndSavedInPlace) {
  WriteFile("test.cfg", CrLf({"c:\\log\\callers.txt", "", std::string(70, 'R'), "Old BBS",
                              "Sys Op", "", "", "", "y", "l", "12", "c:\\hdr", "old trailer"}));
  pc::Snapshot loaded;
  Capture(loaded);
  state_->Enter().Enter().Enter();  // fields 1 to 3 visited
  state_->Type("abc").Enter();      // field 4 typed over
  state_->Ext(kScanEnd).Type("c:\\h").Ext(kScanF1);  // field 5: End to field 12, then F1
  EXPECT_EQ(Run({"Test.Cfg"}), 0);

  // From column 24 the 70 characters fill 56 columns of row 4, and the other 14 wrap to row 5 at
  // column 2, over label 4. That row is left out of the label check.
  ExpectForm(loaded, "TEST.CFG", 5);
  EXPECT_EQ(loaded.Text(4, 24, 56), std::string(56, 'R')) << "longer than its field: shown whole";
  EXPECT_EQ(loaded.Text(5, 2, 14), std::string(14, 'R')) << "wrapping inside the window";
  EXPECT_EQ(loaded.Text(5, 24, 7), "Old BBS");
  EXPECT_EQ(loaded.Text(12, 24, 2), "12");

  EXPECT_EQ(Names(), Lines{"test.cfg"}) << "the file is replaced under its own name";
  // Visited fields come out at their field's width: 1 to 3 at 55, so 15 of the 70 R's are lost,
  // and 4 and 5 at 30. Fields 6 to 11, jumped over by End, keep their loaded text, though 12 is
  // written as 9. Field 12 turns typed letters into capitals, while the loaded path in field 1
  // keeps its lower case.
  EXPECT_EQ(ReadFile("test.cfg"),
            ConfigBytes({"c:\\log\\callers.txt" + std::string(37, ' '), std::string(55, ' '),
                         std::string(55, 'R'), "abc" + std::string(27, ' '),
                         "Sys Op" + std::string(24, ' '), "", "", "", "y", "l", "9", "C:\\H\\"}));
}

TEST_F(Editor, PgDnRedrawsAndEscAbandonsLeavingTheFileUntouched) {
  const std::string oldBytes = CrLf({"one", "two", "three", "four", "five", "six", "seven"});
  WriteFile("test.cfg", oldBytes);
  // Comparing the time as well as the bytes would reveal a save that rewrote the same content.
  auto oldTime = std::filesystem::last_write_time("test.cfg");
  pc::Snapshot afterPgDn, abort;
  // Six steps down from field 1 lead to field 7 on row 8, whose loaded "seven" is then typed over
  // by "X".
  for (int k = 0; k < 6; ++k) state_->Ext(kScanDown);
  state_->Type("X").Ext(kScanPgDn);
  Capture(afterPgDn).Esc();
  Capture(abort).Type("k");
  EXPECT_EQ(Run({"test.cfg"}), 0);

  EXPECT_EQ(afterPgDn.cursorRow, 8) << "still on field 7";
  EXPECT_EQ(afterPgDn.cursorColumn, 24);
  // The redraw shows the edited value, not the one from the file, and the old text leaves nothing
  // behind.
  EXPECT_EQ(afterPgDn.Text(8, 24, 10), "X         ");
  EXPECT_EQ(afterPgDn.Attr(8, 24), 0x0A);
  EXPECT_EQ(afterPgDn.Text(2, 24, 4), "one ");
  EXPECT_EQ(afterPgDn.Attr(2, 24), 0x1F);

  ExpectCentered(abort, 11, 5, 70, "Aborting Edit and abandoning changes!");
  ExpectCentered(abort, 13, 5, 70, "Press any key to exit...");
  EXPECT_EQ(abort.Attr(11, 40), 0x4F);
  EXPECT_EQ(abort.Char(10, 5), 201);
  EXPECT_EQ(abort.Attr(15, 40), 0x1F) << "no shadow";
  EXPECT_TRUE(abort.CursorHidden());

  EXPECT_EQ(ReadFile("test.cfg"), oldBytes);
  EXPECT_EQ(std::filesystem::last_write_time("test.cfg"), oldTime);
  EXPECT_EQ(Names(), Lines{"test.cfg"});
  ExpectBlankScreen(state_->finalScreen);
}

TEST_F(Editor, ARightClickAbandonsANewFileWithoutCreatingIt) {
  // The headless screen must report a mouse before the button press can count.
  state_->mouse = true;
  // the button still held answers the abort window as well
  state_->Type(" ").Buttons(2);
  EXPECT_EQ(Run({"new.cfg"}), 0);
  EXPECT_TRUE(Names().empty());
  ExpectBlankScreen(state_->finalScreen);
}

// The red window of the failed save, its reason on the first row.
void ExpectSaveFailure(const pc::Snapshot& s, std::string_view firstRow) {
  ExpectCentered(s, 9, 5, 70, "[ Not saved! ]");
  EXPECT_EQ(s.Attr(9, 5), 0x4E);
  ExpectCentered(s, 10, 5, 70, firstRow);
  ExpectCentered(s, 12, 5, 70, "Your values are kept: mend the cause, then press F1 to try again.");
  ExpectCentered(s, 14, 5, 70, "Esc or any other key goes back to the form.");
  EXPECT_EQ(s.Attr(10, 40), 0x4F);
  EXPECT_TRUE(s.CursorHidden());
}

TEST_F(Editor, AFailedSaveKeepsTheFormAndF1SavesOnceTheCauseIsMended) {
  pc::Snapshot notice, failed, back, again;
  Capture(notice).Type(" ");
  state_->Type("c:\\log").Enter().Type("out").Ext(kScanF1);  // F1 on field 2
  // The "x" only closes the window: it does not reach field 2, which ends up as "PUT". The first
  // letter of "put" replaces "OUT" instead of adding to it.
  Capture(failed).Type("x");                                  // back to the form
  Capture(back).Type("put").Ext(kScanF1);                     // field 2 again, F1
  // The directory is made while the second failure window is open, after its capture. The F1 that
  // follows therefore tries the save again straight from the window, without a return to the form.
  Capture(again).Then([] { std::filesystem::create_directory("later"); }).Ext(kScanF1);
  EXPECT_EQ(Run({"later\\test.cfg"}), 0);

  ExpectCentered(notice, 10, 5, 70, "DOES NOT exist in the current directory!");
  ExpectCentered(notice, 12, 5, 70, "It cannot be saved as named: no such directory.");
  ExpectCentered(notice, 14, 5, 70, "Press any key to edit it; mend the cause before you press F1.");
  // The two added lines about the expected failure make this notice two rows taller than the
  // ordinary one, which ends on row 13.
  EXPECT_EQ(notice.Char(15, 74), 188);

  ExpectSaveFailure(failed, "Cannot save LATER\\TEST.CFG: no such directory");
  EXPECT_EQ(failed.Text(2, 2, 21), "Path\\Name of Log....:") << "the form stays beneath";

  ExpectForm(back, "LATER\\TEST.CFG");
  EXPECT_EQ(back.Text(2, 24, 6), "C:\\LOG");
  EXPECT_EQ(back.cursorRow, 3) << "editing resumes on the field F1 left";
  EXPECT_FALSE(back.CursorHidden());
  ExpectSaveFailure(again, "Cannot save LATER\\TEST.CFG: no such directory");

  // The existing directory is found in spite of its lower-case name, while the new file gets the
  // upper-case name.
  EXPECT_EQ(ReadFile("later/TEST.CFG"),
            ConfigBytes({"C:\\LOG" + std::string(49, ' '), "PUT" + std::string(52, ' '), "", "", "",
                         "", "", "", "", "", "1", "\\"}));
  ExpectBlankScreen(state_->finalScreen);
}

// Esc means one thing in every window of a save: back to the form, the
// values kept; Esc there abandons.
TEST_F(Editor, EscInTheFailureWindowGoesBackToTheForm) {
  std::filesystem::create_directory("DIR.CFG");
  pc::Snapshot notice, failed, back, abort;
  Capture(notice).Type(" ");
  state_->Type("a").Ext(kScanF1);
  Capture(failed).Esc();
  Capture(back).Esc();
  Capture(abort).Type("k");
  EXPECT_EQ(Run({"dir.cfg"}), 0);
  ExpectCentered(notice, 12, 5, 70, "It cannot be saved as named: it is a directory.");
  ExpectSaveFailure(failed, "Cannot save DIR.CFG: it is a directory");
  ExpectForm(back, "DIR.CFG");
  EXPECT_EQ(back.Text(2, 24, 2), "A ") << "the value typed is kept";
  ExpectCentered(abort, 11, 5, 70, "Aborting Edit and abandoning changes!");
  EXPECT_TRUE(std::filesystem::is_empty("DIR.CFG"));
  EXPECT_EQ(Names(), Lines{"DIR.CFG"});
  ExpectBlankScreen(state_->finalScreen);
}

TEST_F(Editor, ALongNameKeepsItsEndInTheFailureWindow) {
  const std::string name = "MISSING\\" + std::string(60, 'D') + "\\STATS.CFG";
  pc::Snapshot failed;
  state_->Type(" ").Ext(kScanF1);
  Capture(failed).Esc().Esc().Type("k");
  EXPECT_EQ(Run({name}), 0);
  const std::string after = ": no such directory";
  const std::string shown = "..." + name.substr(name.size() - (68 - 12 - after.size() - 3));
  ExpectSaveFailure(failed, "Cannot save " + shown + after);
  EXPECT_EQ(("Cannot save " + shown + after).size(), 68u);
}

TEST_F(Editor, AFileChangedByAnotherProgramIsSavedOverOnlyOnF1) {
  struct Case {
    const char* what;
    bool existed;
    std::string warning;
  } cases[] = {
      {"changed since read", true, "TEST.CFG was changed by another program since it was read."},
      {"made since the form opened", false, "TEST.CFG was made by another program since the form opened."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("TEST.CFG");
    if (c.existed) WriteFile("TEST.CFG", CrLf({"mine"}));
    EditorResetState();
    state_ = std::make_shared<pc::HeadlessState>();
    pc::Snapshot warned, back;
    if (!c.existed) state_->Type(" ");  // the notice
    state_->Then([] { WriteFile("TEST.CFG", CrLf({"theirs", "and more"})); });
    state_->Ext(kScanF1);
    Capture(warned).Esc();  // back to the form
    Capture(back).Ext(kScanF1).Ext(kScanF1);  // asked again; F1 saves over it
    EXPECT_EQ(Run({"test.cfg"}), 0);

    ExpectCentered(warned, 9, 5, 70, "[ Warning! ]");
    ExpectCentered(warned, 10, 5, 70, c.warning);
    ExpectCentered(warned, 12, 5, 70, "F1 saves your values over it.");
    ExpectCentered(warned, 14, 5, 70, "Esc or any other key goes back to the form.");
    ExpectForm(back, "TEST.CFG");
    EXPECT_EQ(back.cursorRow, 2);
    const std::string first = c.existed ? "mine" : "";
    EXPECT_EQ(ReadFile("TEST.CFG"), ConfigBytes({first + std::string(55 - first.size(), ' '), "", "",
                                                 "", "", "", "", "", "", "", "1", "\\"}));
  }
}

// Another program writes the file over with the same bytes and only its
// time tells: once while the form is open, once more while the warning about
// that is up. F1 in the warning must not save over the second writing: the
// check just before the file is replaced sees the new time and warns again.
TEST_F(Editor, AFileRewrittenAtTheSameSizeWithOnlyItsTimeMovedIsWarnedAbout) {
  namespace fs = std::filesystem;
  const std::string mine = CrLf({"mine"});
  WriteFile("TEST.CFG", mine);
  const auto rewrite = [&] {  // in place, the same bytes, a second later than it was
    const auto time = fs::last_write_time("TEST.CFG");
    WriteFile("TEST.CFG", mine);
    fs::last_write_time("TEST.CFG", time + std::chrono::seconds(1));
  };
  pc::Snapshot warned, again;
  state_->Then(rewrite).Ext(kScanF1);
  Capture(warned).Then(rewrite).Ext(kScanF1);
  Capture(again).Ext(kScanF1);  // F1 in the second warning saves
  EXPECT_EQ(Run({"test.cfg"}), 0);

  ExpectCentered(warned, 9, 5, 70, "[ Warning! ]");
  ExpectCentered(warned, 10, 5, 70, "TEST.CFG was changed by another program since it was read.");
  ASSERT_FALSE(again.cells.empty()) << "the first warning's F1 saved over the second writing";
  ExpectCentered(again, 9, 5, 70, "[ Warning! ]");
  ExpectCentered(again, 10, 5, 70, "TEST.CFG was changed by another program since it was read.");
  EXPECT_EQ(ReadFile("TEST.CFG"), ConfigBytes({"mine" + std::string(51, ' '), "", "", "", "", "", "", "", "", "",
                                               "1", "\\"}));
}

// Another program puts something else at the name while the form is open:
// a link to a file the user may write, another file, the same file written
// with its size and time put back. The warning says what the name leads to
// now; F1 there replaces the name itself (a link is replaced, never written
// through), and the file a new link leads to stays as it was. A name that
// was a link when read is still written through to the file it led to then.
TEST_F(Editor, ALinkOrFilePutAtTheNameWhileTheFormIsOpen) {
  namespace fs = std::filesystem;
  const std::string mine = CrLf({"mine"});
  const std::string victimBytes = CrLf({"keep"});  // as long as `mine`: the decoy of the same size
  struct Case {
    const char* what;
    const char* name;  // on the command line
    std::function<void()> before;  // the files when the program starts
    std::function<void()> meanwhile;  // while the form is open
    // Rows 10, 12, ... of the warning; "@" for the victim's path, "%" for
    // the file the link led to when read.
    std::vector<std::string> warning;
    const char* written;  // the host file that must hold the save
    std::string first;    // its first setting
  };
  const auto victim = [&] { return fs::canonical(dir_ / "victim.txt").string(); };
  const auto realCfg = [&] { return fs::canonical(dir_).string() + "/data/real.cfg"; };
  const auto asBefore = [](const char* path, const char* from) {  // same size and time as `from`
    fs::last_write_time(path, fs::last_write_time(from));
  };
  const std::vector<Case> cases = {
      {"a link planted with a decoy of the same size and time", "test.cfg",
       [&] { WriteFile("TEST.CFG", mine); },
       [&] {
         asBefore("victim.txt", "TEST.CFG");
         fs::remove("TEST.CFG");
         fs::create_symlink("victim.txt", "TEST.CFG");
       },
       {"TEST.CFG was replaced by another program since it was read.", "It is now a link to @.",
        "F1 replaces the link itself; the file it leads to is not touched."},
       "TEST.CFG", "mine"},
      {"another file of the same size and time", "test.cfg", [&] { WriteFile("TEST.CFG", mine); },
       [&] {
         WriteFile("other", CrLf({"them"}));
         asBefore("other", "TEST.CFG");
         fs::rename("other", "TEST.CFG");
       },
       {"TEST.CFG was replaced by another program since it was read.", "F1 saves your values over it."},
       "TEST.CFG", "mine"},
      {"written in place, size and time put back", "test.cfg", [&] { WriteFile("TEST.CFG", mine); },
       [&] {
         const auto time = fs::last_write_time("TEST.CFG");
         WriteFile("TEST.CFG", CrLf({"them"}));
         fs::last_write_time("TEST.CFG", time);
       },
       {"TEST.CFG was changed by another program since it was read.", "F1 saves your values over it."},
       "TEST.CFG", "mine"},
      {"a link planted at a new file's name", "test.cfg", [] {},
       [&] { fs::create_symlink("victim.txt", "TEST.CFG"); },
       {"TEST.CFG was made by another program since the form opened.", "It is now a link to @.",
        "F1 replaces the link itself; the file it leads to is not touched."},
       "TEST.CFG", ""},
      {"a link kept as the configuration, pointed elsewhere", "link.cfg",
       [&] {
         fs::create_directory("data");
         WriteFile("data/real.cfg", mine);
         fs::create_symlink("data/real.cfg", "link.cfg");
       },
       [&] {
         fs::remove("link.cfg");
         fs::create_symlink("victim.txt", "link.cfg");
       },
       {"LINK.CFG was replaced by another program since it was read.", "It is now a link to @.",
        "F1 saves your values to %, as when read."},
       "data/real.cfg", "mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    WriteFile("victim.txt", victimBytes);
    c.before();
    EditorResetState();
    state_ = std::make_shared<pc::HeadlessState>();
    pc::Snapshot warned, again;
    if (!fs::exists(fs::symlink_status(c.name)) && !fs::exists(UpperCaseStr(c.name))) state_->Type(" ");
    state_->Then(c.meanwhile).Ext(kScanF1);
    Capture(warned).Esc();                                 // back to the form: nothing written
    state_->Ext(kScanF1);                                  // the second F1 warns again
    Capture(again).Ext(kScanF1);                           // F1 in the window saves
    EXPECT_EQ(Run({c.name}), 0);

    std::vector<std::string> rows = c.warning;
    rows.push_back("Esc or any other key goes back to the form.");
    ExpectCentered(warned, 9, 5, 70, "[ Warning! ]");
    for (size_t k = 0; k < rows.size(); ++k) {
      std::string row = rows[k];
      // A path that does not fit the window's 68 columns keeps its end.
      for (auto [mark, path] : {std::pair{'@', victim()}, std::pair{'%', realCfg()}}) {
        const size_t at = row.find(mark);
        if (at == std::string::npos) continue;
        const size_t room = 68 - (row.size() - 1);
        row.replace(at, 1, path.size() <= room ? path : "..." + path.substr(path.size() - (room - 3)));
      }
      ExpectCentered(warned, 10 + 2 * static_cast<int>(k), 5, 70, row);
      ExpectCentered(again, 10 + 2 * static_cast<int>(k), 5, 70, row);
    }
    EXPECT_EQ(ReadFile("victim.txt"), victimBytes) << "the file a new link leads to is never written";
    EXPECT_FALSE(fs::is_symlink(c.written)) << c.written;
    EXPECT_EQ(ReadFile(c.written).substr(0, 57), c.first + std::string(55 - c.first.size(), ' ') + "\r\n")
        << c.written;
    EXPECT_EQ(ReadFile(c.written).size(), ConfigBytes(Lines(12)).size() + 55 + 2);
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().find(".$$$"), std::string::npos) << e.path();
  }
}

TEST_F(Editor, ExistingFilesLoadWhateverTheirNameAndLineEnds) {
  // The values are already in normal form, so apart from field 1's padding a difference in the
  // saved file would come from reading it wrongly.
  const Lines values = {"C:\\LOG.TXT", "C:\\OUT.TXT", "C:\\RIP.TXT", "Board", "Sysop", "1", "2",
                        "3", "Y", "L", "3", "C:\\HDR\\"};
  auto joined = [&values](const char* end) {
    std::string bytes;
    for (const auto& v : values) bytes += v + end;
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {".stats.cfg", joined("\r\n")},  // searches hide it as a hidden file
      {"lf.cfg", joined("\n")},
      {"cr.cfg", joined("\r")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.name, c.bytes);
    EditorResetState();
    state_ = std::make_shared<pc::HeadlessState>();
    pc::Snapshot loaded;
    Capture(loaded).Ext(kScanF1);
    EXPECT_EQ(Run({c.name}), 0);
    ExpectForm(loaded, UpperCaseStr(c.name));
    EXPECT_EQ(loaded.Text(2, 24, 10), "C:\\LOG.TXT");
    // The space after the path shows that no line-end character was taken into the value.
    EXPECT_EQ(loaded.Text(13, 24, 8), "C:\\HDR\\ ");
    Lines saved = values;
    saved[0].resize(55, ' ');  // field 1 was visited
    // The file is written with CR LF whichever line end it was read with.
    EXPECT_EQ(ReadFile(c.name), ConfigBytes(saved));
  }
  // The files stay from one case to the next. Three lower-case names at the end show that each
  // save replaced its own file and added no upper-case twin.
  EXPECT_EQ(Names(), (Lines{".stats.cfg", "cr.cfg", "lf.cfg"}));
}

}  // namespace
