// The questions of the terminal front end, answered on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// Gives each test its own temporary folder, with the module built as "setup" and "out" as the
// usual destination. A test builds an archive in memory, turns it into a module, runs it with a
// script of steps and then compares the exit code, the terminal text and the files left behind.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here keeps the test body from running at all, so no test has to check the module's
    // size itself.
    if (!ModuleIsSmallEnough()) GTEST_SKIP() << "the module is too large to find its archive (a debug build)";
    std::filesystem::create_directories(Out());
  }

  // Each call writes the same path, so the run before must have ended; RunOnTerminal sees to that
  // by reaping its process. EXPECT is used because ASSERT cannot return from a function that has a
  // result.
  std::string MakeModule(const ArchiveWriter& writer) {
    const std::string module = folder / "setup";
    EXPECT_TRUE(MakeSelfExtractor(module, writer.bytes));
    return module;
  }

  std::string Out() const { return folder / "out"; }

  TempFolder folder;
};

// Three runs of one module give the three answers to the destination question: Enter keeps the
// folder given with -d, a typed path replaces it, and Ctrl-D on an empty line cancels with 255.
TEST_F(TerminalTest, StartConfirmsOrChangesTheDestination) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("a.txt", "a");
  writer.End();
  const std::string module = MakeModule(writer);

  RunResult result = RunOnTerminal({module, "-d" + Out()}, folder.Path(), {{"Ctrl-D to cancel: ", "\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("a.txt:1", ListTree(Out()));
  EXPECT_NE(std::string::npos, result.out.find("Destination folder: " + Out())) << result.out;

  // Nothing creates this folder beforehand, so the run has to make it.
  const std::string other = folder / "typed";
  result = RunOnTerminal({module, "-d" + Out()}, folder.Path(), {{"Ctrl-D to cancel: ", other + "\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("a.txt:1", ListTree(other));

  // The first run left a.txt here; without emptying, the check that a cancelled run writes nothing
  // would fail.
  EmptyFolder(Out());
  result = RunOnTerminal({module, "-d" + Out()}, folder.Path(), {{"Ctrl-D to cancel: ", "\x04"}});
  EXPECT_EQ(255, result.exitCode) << result.out;
  EXPECT_EQ("", ListTree(Out()));
}

// The check before installing names no entries, but its progress line shows how far it has come.
TEST_F(TerminalTest, CheckBeforeInstallingShowsItsProgress) {
  ArchiveWriter writer;
  writer.Begin();
  // 4 << 20 is 4194304 bytes, the size expected in the tree below.
  writer.AddFile("big.bin", std::string(4 << 20, 'b'));
  writer.AddFile("small.txt", "s");
  writer.End();
  const std::string module = MakeModule(writer);
  const RunResult result = RunOnTerminal({module, "-d" + Out()}, folder.Path(), {{"Ctrl-D to cancel: ", "\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  const size_t checking = result.out.find("Checking the installer before writing...");
  const size_t extracting = result.out.find("Extracting big.bin");
  // Both positions must be found before the slice is cut: substr throws when its start is npos.
  ASSERT_NE(std::string::npos, checking) << result.out;
  ASSERT_NE(std::string::npos, extracting) << result.out;
  // Only the text between the two messages belongs to the check, so a percentage drawn during the
  // extraction cannot satisfy the test.
  const std::string check = result.out.substr(checking, extracting - checking);
  EXPECT_NE(std::string::npos, check.find("%")) << check;
  EXPECT_EQ(std::string::npos, check.find("Testing")) << check;
  EXPECT_EQ("big.bin:4194304;small.txt:1", ListTree(Out()));
}

// The script answers one question only. If the second file asked again, the run would sit silent
// until the timeout, be killed and give -1 instead of 0.
TEST_F(TerminalTest, PasswordIsAskedOnceWithoutEcho) {
  ArchiveWriter writer;
  writer.Begin();
  for (const char* name : {"one.txt", "two.txt"}) {
    PackEntry secret = FileEntry(name, "classified");
    secret.password = "open sesame";
    secret.hasSalt = true;
    writer.Add(secret);
  }
  writer.End();
  const std::string module = MakeModule(writer);
  const RunResult result = RunOnTerminal({module, "-s", "-d" + Out()}, folder.Path(),
                                         {{"Enter password for the encrypted file one.txt: ", "open sesame\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("one.txt:10;two.txt:10", ListTree(Out()));
  // What the terminal echoes comes back to the master side and so lands in result.out; finding the
  // password there would mean echo was on while it was typed.
  EXPECT_EQ(std::string::npos, result.out.find("open sesame")) << result.out;
  EXPECT_EQ(std::string::npos, result.out.find("two.txt: ")) << result.out;
}

// After Ctrl-Z and fg the shell has turned echo on again: the password stays hidden and is asked anew.
TEST_F(TerminalTest, PasswordStaysHiddenAfterTheRunIsContinued) {
  ArchiveWriter writer;
  writer.Begin();
  PackEntry secret = FileEntry("one.txt", "classified");
  secret.password = "open sesame";
  secret.hasSalt = true;
  writer.Add(secret);
  writer.End();
  const std::string module = MakeModule(writer);
  const std::string prompt = "Enter password for the encrypted file one.txt: ";
  // The first step types nothing: it waits for the prompt, turns echo on and sends SIGCONT, as if
  // the run had been stopped and continued. The second looks for the prompt after a line break,
  // because the bare prompt would match the first question, which is still in the text searched.
  const RunResult result = RunOnTerminal({module, "-s", "-d" + Out()}, folder.Path(),
                                         {{prompt, "", SIGCONT, true}, {"\n" + prompt, "open sesame\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("one.txt:10", ListTree(Out()));
  EXPECT_EQ(std::string::npos, result.out.find("open sesame")) << result.out;
}

// Each case starts with two old files and an archive with new versions of both, all three bytes
// long, so the contents show which one was kept and the tree shows whether a name was added.
TEST_F(TerminalTest, ReplaceAnswers) {
  struct Case {
    const char* label;
    std::vector<TerminalStep> steps;
    int exitCode;
    const char* one;  // contents afterwards
    const char* two;
    const char* tree;
  };
  const std::string question = "[c]ancel: ";
  // In "rename", the new one.txt goes to third.txt, the old one.txt stays, and "n" then keeps
  // two.txt: three files, exit code 0. Keeping a file with "n" still ends with 0, while "o", which
  // keeps them all, ends with 1. A question repeated in the steps matches its first showing, so
  // the later answer may be typed ahead of the question it is for.
  const Case cases[] = {
      {"yes, then no", {{question, "y\n"}, {question, "n\n"}}, 0, "new", "old", "one.txt:3;two.txt:3"},
      {"all", {{question, "a\n"}}, 0, "new", "new", "one.txt:3;two.txt:3"},
      {"none", {{question, "o\n"}}, 1, "old", "old", "one.txt:3;two.txt:3"},
      {"rename",
       {{question, "r\n"}, {"Rename to: ", "third.txt\n"}, {question, "n\n"}},
       0, "old", "old", "one.txt:3;third.txt:3;two.txt:3"},
      {"an unknown answer asks again", {{question, "?\n"}, {question, "a\n"}}, 0, "new", "new",
       "one.txt:3;two.txt:3"},
      {"cancel", {{question, "c\n"}}, 255, "old", "old", "one.txt:3;two.txt:3"},
  };
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("one.txt", "new");
  writer.AddFile("two.txt", "new");
  writer.End();
  const std::string module = MakeModule(writer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one folder, and earlier answers change its files, so both are put back
    // before each run.
    EmptyFolder(Out());
    ASSERT_TRUE(WriteWholeFile(Out() + "/one.txt", "old"));
    ASSERT_TRUE(WriteWholeFile(Out() + "/two.txt", "old"));
    // Without -s the destination question comes before any replace question, so its answer is put
    // in front of the steps of each case.
    std::vector<TerminalStep> steps = {{"Ctrl-D to cancel: ", "\n"}};
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    const RunResult result = RunOnTerminal({module, "-d" + Out()}, folder.Path(), steps);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.out;
    EXPECT_EQ(c.one, ReadWholeFile(Out() + "/one.txt"));
    EXPECT_EQ(c.two, ReadWholeFile(Out() + "/two.txt"));
    EXPECT_EQ(c.tree, ListTree(Out()));
  }
}

// The module carries the first volume, and the second is saved under a name the run does not look
// for. It therefore has to ask, and the runs answer with a full path, a relative name, Ctrl-D and
// Ctrl-C.
TEST_F(TerminalTest, NextVolumeCanBeNamedOrRefused) {
  const std::vector<ArchiveWriter> set = VolumeSetWriters(FileEntry("split.bin", std::string(3000, 'v')), {1000}, true);
  const std::string module = folder / "set.part1.exe";
  ASSERT_TRUE(MakeSelfExtractor(module, set[0].bytes));
  ASSERT_TRUE(set[1].Save(folder / "elsewhere.bin"));

  // The line break is part of the string joined to the folder, so the path is typed and entered in
  // one step.
  RunResult result = RunOnTerminal({module, "-s", "-d" + Out()}, folder.Path(),
                                   {{"Ctrl-D to cancel: ", folder / "elsewhere.bin\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("set.part2.quz")) << result.out;
  EXPECT_EQ("split.bin:3000", ListTree(Out()));

  // A relative name is taken from the folder the installer was started in, not from the destination.
  EmptyFolder(Out());
  result = RunOnTerminal({module, "-s", "-d" + Out()}, folder.Path(), {{"Ctrl-D to cancel: ", "elsewhere.bin\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("split.bin:3000", ListTree(Out()));

  EmptyFolder(Out());
  // Refusing the volume is not a cancel: the run goes on to report the absent volume and ends with
  // 1, where Ctrl-C below gives 255.
  result = RunOnTerminal({module, "-s", "-d" + Out()}, folder.Path(), {{"Ctrl-D to cancel: ", "\x04"}});
  EXPECT_EQ(1, result.exitCode) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("The required volume is absent")) << result.out;
  EXPECT_EQ("", ListTree(Out()));

  // Ctrl-C at the question cancels the run, in the check before writing and in an extraction without it.
  for (const char* check : {"-s", "--nocheck"}) {
    SCOPED_TRACE(check);
    EmptyFolder(Out());
    // The byte is typed, not sent as a signal: the terminal itself turns it into SIGINT for the
    // program, which works because forkpty made it the controlling terminal.
    result = RunOnTerminal({module, "-s", check, "-d" + Out()}, folder.Path(), {{"Ctrl-D to cancel: ", "\x03"}});
    EXPECT_EQ(255, result.exitCode) << result.out;
    EXPECT_NE(std::string::npos, result.out.find("Cancelled")) << result.out;
    EXPECT_EQ("", ListTree(Out()));
  }
}

}  // namespace

namespace {

// An encrypted file after the given entries.
ArchiveWriter EncryptedArchive(const std::vector<PackEntry>& before) {
  ArchiveWriter writer;
  writer.Begin();
  // The given entries go in first, so the run meets them before it comes to the encrypted file.
  for (const PackEntry& entry : before) writer.Add(entry);
  PackEntry secret = FileEntry("secret.txt", "classified");
  secret.password = "open sesame";
  secret.hasSalt = true;
  writer.Add(secret);
  writer.End();
  return writer;
}

ArchiveWriter EncryptedPair() { return EncryptedArchive({FileEntry("plain.txt", "p")}); }

// An entry of a method this system does not know (a warning), then an encrypted one.
ArchiveWriter WarningThenEncrypted() {
  PackEntry unknown = FileEntry("future.bin", "later");
  unknown.method = '3';
  unknown.unpackVersion = 99;
  return EncryptedArchive({unknown});
}

ArchiveWriter PlainFile() {
  ArchiveWriter writer;
  writer.Begin();
  // The content differs from the "old" that a test writes beforehand, so a replaced file can be
  // told from a kept one.
  writer.AddFile("plain.txt", "new");
  writer.End();
  return writer;
}

// Every case has to end with 255, the word "Cancelled" and echo on again, whichever question was
// open and whether the cancel was typed or sent as a signal.
TEST_F(TerminalTest, CancelAtAnyQuestionEndsTheRunAndRestoresTheTerminal) {
  struct Case {
    const char* label;
    // A function rather than a finished archive, so the table stays small and each case builds its
    // own when its turn comes.
    ArchiveWriter (*archive)();
    bool existing;  // out/plain.txt exists before the run
    std::vector<std::string> switches;
    std::vector<TerminalStep> steps;
  };
  const std::string password = "Enter password for the encrypted file secret.txt: ";
  const std::string replace = "[c]ancel: ";
  // Cases with -s meet the password question first; those without it start at the destination. The
  // two cases after a warning make sure that an earlier warning does not replace the exit code of
  // a cancel.
  const Case cases[] = {
      {"Ctrl-C at the destination", PlainFile, false, {}, {{"Ctrl-D to cancel: ", "\x03"}}},
      {"Ctrl-C at the password", EncryptedPair, false, {"-s"}, {{password, "\x03"}}},
      {"Ctrl-C twice at the password", EncryptedPair, false, {"-s"}, {{password, "\x03\x03"}}},
      {"SIGTERM at the password", EncryptedPair, false, {"-s"}, {{password, "", SIGTERM}}},
      {"SIGHUP at the password", EncryptedPair, false, {"-s"}, {{password, "", SIGHUP}}},
      {"Ctrl-C at the replace question", PlainFile, true, {}, {{"Ctrl-D to cancel: ", "\n"}, {replace, "\x03"}}},
      {"Ctrl-C at the password after a warning", WarningThenEncrypted, false, {"-s"}, {{password, "\x03"}}},
      {"SIGTERM at the password after a warning", WarningThenEncrypted, false, {"-s"}, {{password, "", SIGTERM}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string module = MakeModule(c.archive());
    EmptyFolder(Out());
    // The file must be there before the run, or the replace question would not come up and the
    // step would wait in vain.
    if (c.existing) {
      ASSERT_TRUE(WriteWholeFile(Out() + "/plain.txt", "old"));
    }
    std::vector<std::string> argv = {module, "-d" + Out()};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    const RunResult result = RunOnTerminal(argv, folder.Path(), c.steps);
    EXPECT_EQ(255, result.exitCode) << result.out;
    EXPECT_TRUE(result.echoAfter) << "echo left off for the user's shell";
    EXPECT_NE(std::string::npos, result.out.find("Cancelled")) << result.out;
    // RunOnTerminal adds this text when a step's text does not come or the program stays silent at
    // the end, so its absence shows that the run ended by itself on the cancel.
    EXPECT_EQ(std::string::npos, result.out.find("<timeout")) << result.out;
    // The password is asked while the archive is checked, before anything is written; a file kept stays.
    EXPECT_EQ(c.existing ? "old" : "<missing>", ReadWholeFile(Out() + "/plain.txt"));
    EXPECT_EQ("<missing>", ReadWholeFile(Out() + "/secret.txt"));
  }
}

TEST_F(TerminalTest, EmptyPasswordIsNoSuccess) {
  const std::string module = MakeModule(EncryptedPair());
  const RunResult result = RunOnTerminal({module, "-s", "-d" + Out()}, folder.Path(),
                                         {{"Enter password for the encrypted file secret.txt: ", "\n"}});
  // Enter alone is an answer, unlike Ctrl-D, so the run may be neither a success nor a cancel;
  // which failure code it gives is left open.
  EXPECT_NE(0, result.exitCode) << result.out;
  EXPECT_NE(255, result.exitCode) << result.out;
  EXPECT_EQ("<missing>", ReadWholeFile(Out() + "/secret.txt"));
}

TEST_F(TerminalTest, SilentRunNeverAsksToReplace) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("one.txt", "new");
  writer.End();
  const std::string module = MakeModule(writer);
  ASSERT_TRUE(WriteWholeFile(Out() + "/one.txt", "old"));
  // With no steps, nothing is typed. A run that asked anyway would stay silent until the timeout
  // and be killed, giving -1 instead of 1.
  const RunResult result = RunOnTerminal({module, "-s", "-d" + Out()}, folder.Path(), {});
  EXPECT_EQ(1, result.exitCode) << result.out;
  EXPECT_EQ(std::string::npos, result.out.find("[c]ancel")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Kept the existing file")) << result.out;
  EXPECT_EQ("old", ReadWholeFile(Out() + "/one.txt"));
}

TEST_F(TerminalTest, TypedDestinationWithHomeAndAProgressLineThatEnds) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("big.bin", std::string(4u << 20, 'b'));
  writer.End();
  const std::string module = MakeModule(writer);
  const char* savedHome = getenv("HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = savedHome != nullptr ? savedHome : "";
  // The variable is changed in the test process itself, since the program inherits its
  // environment; "~/inst" then means "inst" in the temporary folder.
  setenv("HOME", folder.Path().c_str(), 1);
  const RunResult result = RunOnTerminal({module, "-d" + Out()}, folder.Path(), {{"Ctrl-D to cancel: ", "~/inst\n"}});
  if (savedHome != nullptr) setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("big.bin:4194304", ListTree(folder / "inst"));
  // The progress line, when drawn, counts the archive's data only and is erased at the end.
  const size_t percent = result.out.find('%');
  if (percent != std::string::npos) {
    // In "\r  0%" the percent sign is four characters after the carriage return, so this requires
    // the first percentage shown anywhere to be 0%.
    EXPECT_EQ(percent, result.out.find("\r  0%") + 4) << result.out;
    EXPECT_EQ('\r', result.out.back() == '\n' ? result.out[result.out.size() - 2] : result.out.back())
        << result.out;
  }
}

}  // namespace

namespace {

ArchiveWriter EncryptedHeadersArchive() {
  ArchiveWriter writer;
  ArchiveOptions options;
  // The options go in with Begin, ahead of the first entry. The run then asks for the password of
  // the archive, not of a file in it.
  options.flags = EncryptedHeaders;
  options.headerPassword = "open sesame";
  writer.Begin(options);
  writer.AddFile("hidden.txt", "h");
  writer.End();
  return writer;
}

// With nothing else in the archive, skipping the encrypted file must leave the destination empty.
ArchiveWriter OnlyEncryptedEntry() { return EncryptedArchive({}); }

// At the password question a cancel signal ends the run at once as cancelled, in the module and in quz x, and
// Ctrl-D answers "no password": what is skipped is named and the run ends with a warning.
TEST_F(TerminalTest, SignalsAndCtrlDAtThePasswordQuestion) {
  struct Case {
    const char* label;
    bool module;
    bool headers;  // encrypted headers, else one encrypted entry
    TerminalStep step;
    int exitCode;
    const char* message;
  };
  // Both prompts are given without their first word, since a step matches any part of the text
  // shown.
  const std::string entry = "password for the encrypted file secret.txt: ";
  const std::string headers = "password for the encrypted archive ";
  // SIGINT is sent straight to the process, while "\x03" goes through the terminal; both must give
  // 255. Ctrl-D gives 1 instead, with a message that depends on what was locked: one skipped file,
  // or with encrypted headers the whole archive.
  const Case cases[] = {
      {"quz x, SIGINT", false, false, {entry, "", SIGINT}, 255, "Cancelled"},
      {"quz x, SIGTERM", false, false, {entry, "", SIGTERM}, 255, "Cancelled"},
      {"quz x, SIGHUP", false, false, {entry, "", SIGHUP}, 255, "Cancelled"},
      {"quz x, Ctrl-C", false, false, {entry, "\x03"}, 255, "Cancelled"},
      {"quz x, headers, SIGTERM", false, true, {headers, "", SIGTERM}, 255, "Cancelled"},
      {"module, headers, SIGINT", true, true, {headers, "", SIGINT}, 255, "Cancelled"},
      {"module, headers, SIGHUP", true, true, {headers, "", SIGHUP}, 255, "Cancelled"},
      {"module, SIGTERM", true, false, {entry, "", SIGTERM}, 255, "Cancelled"},
      {"quz x, Ctrl-D", false, false, {entry, "\x04"}, 1, "No password for the encrypted file secret.txt: it is skipped"},
      {"module, Ctrl-D", true, false, {entry, "\x04"}, 1, "No password for the encrypted file secret.txt: it is skipped"},
      {"module, headers, Ctrl-D", true, true, {headers, "\x04"}, 1, "nothing is extracted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const ArchiveWriter writer = c.headers ? EncryptedHeadersArchive() : OnlyEncryptedEntry();
    EmptyFolder(Out());
    std::vector<std::string> argv;
    // The module carries its archive and takes the destination with -d; quz needs the archive as a
    // file on disk and takes the destination with -o.
    if (c.module) {
      argv = {MakeModule(writer), "-s", "-d" + Out()};
    } else {
      ASSERT_TRUE(writer.Save(folder / "data.quz"));
      argv = {QUZ_CLI_PATH, "x", folder / "data.quz", "-o", Out()};
    }
    const RunResult result = RunOnTerminal(argv, folder.Path(), {c.step});
    EXPECT_EQ(c.exitCode, result.exitCode) << result.out;
    EXPECT_NE(std::string::npos, result.out.find(c.message)) << result.out;
    // A run that skipped something may not close with the summary of a complete one.
    EXPECT_EQ(std::string::npos, result.out.find("no errors")) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("<timeout")) << result.out;
    EXPECT_TRUE(result.echoAfter);
    EXPECT_EQ("", ListTree(Out()));
  }
}

}  // namespace

namespace {

// A wrong password typed on the terminal is asked again, three times in all, before anything is written; the
// third wrong one ends the run naming the password, not damage.
TEST_F(TerminalTest, WrongPasswordIsAskedAgainBeforeAnythingIsWritten) {
  const std::string entry = "password for the encrypted file secret.txt: ";
  const std::string again = "Wrong password: try again";
  struct Case {
    const char* label;
    bool headers;
    std::vector<TerminalStep> steps;
    int exitCode;
    const char* tree;
  };
  const std::string archivePrompt = "password for the encrypted archive ";
  // A step with an empty answer and no signal only waits. The first "again" step thus holds the
  // second password back until the first has been refused. In "files: three wrong" the tree is
  // empty although plain.txt needs no password, which shows that nothing is written before the
  // password is settled.
  const Case cases[] = {
      {"files: right at the second try", false, {{entry, "wrong\n"}, {again, ""}, {entry, "open sesame\n"}}, 0,
       "plain.txt:1;secret.txt:10"},
      {"files: three wrong", false,
       {{entry, "one\n"}, {again, ""}, {entry, "two\n"}, {again, ""}, {entry, "three\n"}}, 3, ""},
      {"headers: right at the third try", true,
       {{archivePrompt, "one\n"}, {again, ""}, {archivePrompt, "two\n"}, {again, ""}, {archivePrompt, "open sesame\n"}},
       0, "hidden.txt:1"},
      {"headers: three wrong", true,
       {{archivePrompt, "one\n"}, {again, ""}, {archivePrompt, "two\n"}, {again, ""}, {archivePrompt, "three\n"}}, 3,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EmptyFolder(Out());
    // The folder itself goes too, so that the check for exit code 3 can prove the run did not even
    // create it.
    std::filesystem::remove_all(Out());
    // The lambda is called on the spot, and only for the cases without encrypted headers.
    const std::string module = MakeModule(c.headers ? EncryptedHeadersArchive() : []() {
      ArchiveWriter writer;
      writer.Begin();
      writer.AddFile("plain.txt", "p");
      PackEntry secret = FileEntry("secret.txt", "classified");
      secret.password = "open sesame";
      secret.hasSalt = true;
      writer.Add(secret);
      writer.End();
      return writer;
    }());
    const RunResult result = RunOnTerminal({module, "-s", "-d" + Out()}, folder.Path(), c.steps);
    EXPECT_EQ(c.exitCode, result.exitCode) << result.out;
    EXPECT_EQ(c.tree, ListTree(Out())) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("corrupt")) << result.out;
    if (c.exitCode == 3) {
      EXPECT_NE(std::string::npos, result.out.find("Wrong password (three tries): nothing was installed"))
          << result.out;
      EXPECT_FALSE(std::filesystem::exists(Out()));
    }
  }
}

// With encrypted headers the password comes before the title, the licence and the destination: a wrong one is
// never followed by a question that the archive's script would have shaped.
TEST_F(TerminalTest, EncryptedHeadersAskThePasswordFirst) {
  ArchiveWriter writer;
  ArchiveOptions options;
  options.flags = EncryptedHeaders;
  options.headerPassword = "open sesame";
  writer.Begin(options);
  // The title is stored in the archive's comment, so the run can show it only after the right
  // password has opened the headers.
  writer.AddComment("Title=Locked App\r\n");
  writer.AddFile("hidden.txt", "h");
  writer.End();
  const std::string module = MakeModule(writer);
  const RunResult result = RunOnTerminal({module, "-d" + Out()}, folder.Path(),
                                         {{"password for the encrypted archive ", "open sesame\n"},
                                          {"== Locked App ==", ""},
                                          {"Ctrl-D to cancel: ", "\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("hidden.txt:1", ListTree(Out()));
  // The steps alone do not prove the order, because each one searches all the text shown so far;
  // comparing the first positions does.
  EXPECT_LT(result.out.find("password for the encrypted archive"), result.out.find("Locked App")) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Extracted 1 file, 1 byte into " + Out() + ", no errors"))
      << result.out;
}

// A destination that cannot be made is named with the system's reason and asked for again on a terminal.
TEST_F(TerminalTest, DestinationThatCannotBeMadeIsAskedAgain) {
  ArchiveWriter writer;
  writer.Begin();
  writer.AddFile("a.txt", "a");
  writer.End();
  const std::string module = MakeModule(writer);
  // A plain file stands where the path needs a folder, so making "afile/sub" fails with the
  // system's "Not a directory".
  ASSERT_TRUE(WriteWholeFile(folder / "afile", "x"));
  const std::string bad = folder / "afile/sub";
  const std::string good = folder / "good";
  // Enter accepts the bad folder, the middle step types nothing and waits for the refusal, and
  // only then is the good folder typed. Without the middle step, the last one would match the
  // first question at once.
  RunResult result = RunOnTerminal({module, "-d" + bad}, folder.Path(),
                                   {{"Ctrl-D to cancel: ", "\n"},
                                    {"Cannot use the destination folder \"" + bad + "\": Not a directory", ""},
                                    {"Ctrl-D to cancel: ", good + "\n"}});
  EXPECT_EQ(0, result.exitCode) << result.out;
  EXPECT_EQ("a.txt:1", ListTree(good));

  // The same refusal, but Ctrl-D at the repeated question must still cancel with 255 rather than
  // end with an error code for the folder.
  result = RunOnTerminal({module, "-d" + bad}, folder.Path(),
                         {{"Ctrl-D to cancel: ", "\n"}, {"Not a directory", ""}, {"Ctrl-D to cancel: ", "\x04"}});
  EXPECT_EQ(255, result.exitCode) << result.out;
}

}  // namespace
