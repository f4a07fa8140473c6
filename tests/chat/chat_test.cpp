/*
 * Drives the chat program through scripted conversations on a test device and checks what they
 * leave behind: finished rows, prompts, clock, tones and statement files. ChatRig joins the
 * program's services to a fresh current directory, so a relative name such as BOB means the run's
 * own file. Tests that call run() queue their answers and key presses first; run() turns the
 * exceptions that end a run into a status, and the checks then read the device and the context.
 * Files must be prepared and read while the rig lives, since its directory is current only that
 * long. The closing notice's line is tested by itself, without a rig.
 */
#include "chat/chat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console/codepage.h"
#include "console/console.h"
#include "memory/statement_store.h"
#include "support/rig.h"
#include "support/test_device.h"

namespace {

using testing_support::TempDir;
using testing_support::TestDevice;

// A whole run on the test device, from the first question, in a fresh
// directory.
struct ChatRig : testing_support::Rig {
  explicit ChatRig(console::ConsoleSettings settings = {}) : Rig(FromTheStart{settings}) {}
  // As a member it is constructed after the Rig base and destroyed before it, so the current
  // directory changes once the services exist.
  TempDir dir;

  // Runs the program to its end; returns the exit status, or -1 when the
  // run ended because the script ran out.
  int run() {
    try {
      chat::runProgram(services, context, 7);
    } catch (const chat::EndOfRun& end) {
      console.finish();
      return end.exitStatus;
    } catch (const console::QuitRequested&) {
      console.finish();
      // No exit status the tests expect is negative, so -1 cannot be mistaken for a run that ended
      // by itself with 0 or 1.
      return -1;
    }
  }

  // Compares whole rows, so indents and trailing blanks count: a prompt answered with text is a
  // different row from the same prompt answered with an empty line.
  bool shown(const std::string& row) const {
    return std::find(device.rows.begin(), device.rows.end(), row) != device.rows.end();
  }
  int count(const std::string& row) const {
    return static_cast<int>(std::count(device.rows.begin(), device.rows.end(), row));
  }
  // Index of the first finished row equal to `row`, or -1.
  int indexOf(const std::string& row) const {
    auto it = std::find(device.rows.begin(), device.rows.end(), row);
    return it == device.rows.end() ? -1 : static_cast<int>(it - device.rows.begin());
  }
};

// Writes through the program's own store code, so the file has the format the run will read. The
// name is relative: call it after the ChatRig exists, and with the upper-case name, since that is
// the one a typed name is looked up by.
void storeStatements(const std::string& name, const std::vector<std::string>& statements) {
  memory::StatementStore store;
  store.fileName = name;
  for (const auto& s : statements) memory::appendStatement(store, s);
}

TEST(ChatFlow, AWholeRunFromTheFirstQuestionToQ) {
  ChatRig rig;
  for (const char* line : {"n", "2", "bob", "HELLO.", "BYE.", "Q"}) rig.device.answer(line);
  EXPECT_EQ(rig.run(), 0);
  const std::vector<std::string> expectedInOrder = {
      "Would you like instructions (Y/N)? n",
      "Thinking sounds:",
      "(1) On",
      "(2) Off",
      "? 2",
      "Initializing Brintle AI - Mode: TALK/THINK:",
      "Initializing cognitive feedback nodes.",
      "Activating pattern recognition linked lists.",
      "Failsafe test passed! Ready to recieve input.",
      "PLEASE ENTER YOUR NAME. <8 DIGITS? bob",
      "HELLO BOB. COULD YOU ENTER A FEW STATEMENTS",
      "ABOUT THE NEW PROBLEM AT HAND? THIS WILL GIVE ME",
      "SOMETHING TO BEGIN WITH.",
      "HELLO.",
      "HI!",
      "BYE.",
      "IT WAS A PLEASURE HELPING YOU, BOB.",
      "I LOOK FORWARD TO OUR NEXT CHAT.",
      "           Tap Q to Quit >>>",
  };
  // Index of the last row matched. Starting at -1 makes the first search begin at row 0; a match
  // at row 5 makes the next begin at row 6. Other rows may stand between the expected ones, but
  // none may come out of order.
  int at = -1;
  for (const auto& row : expectedInOrder) {
    auto it = std::find(rig.device.rows.begin() + (at + 1), rig.device.rows.end(), row);
    // Must be an ASSERT: after a failed search the index would be the row count, and the next
    // search would start past the end.
    ASSERT_NE(it, rig.device.rows.end()) << "missing or out of order: " << row << "\n"
                                         << rig.device.transcript();
    at = static_cast<int>(it - rig.device.rows.begin());
  }
  EXPECT_EQ(rig.context.userName, "BOB");
  EXPECT_TRUE(std::filesystem::exists("BOB")) << "the file is named by the upper-case name";
  // Neither HELLO. nor BYE. is stored as a statement, so the file is made but stays empty.
  EXPECT_EQ(std::filesystem::file_size("BOB"), 0u);
  // The first message stands on row 24 of the conversation window: one
  // empty line before it.
  int first = rig.indexOf("Initializing Brintle AI - Mode: TALK/THINK:");
  EXPECT_EQ(rig.device.rows.at(static_cast<std::size_t>(first - 1)), "");
}

TEST(ChatFlow, FastChangesNothingButTheTime) {
  // The same script through a normal and a fast run: the same rows and
  // prompts in the same order, the same statement file, and as many draws
  // of the generator (the next number is the same); only the clock and the
  // tones differ.
  struct Result {
    std::vector<std::string> rows;
    std::vector<std::string> prompts;
    std::string file;
    // Drawn after the run, as a probe of the generator's position: one draw more or less in either
    // run would make the two numbers differ.
    double nextDraw = 0;
    double seconds = 0;
    std::size_t tones = 0;
  };
  // The rig, and with it the current directory, lives only inside this call, so whatever is to be
  // compared is copied into the Result before it returns.
  auto runWith = [](bool fast) {
    ChatRig rig(console::ConsoleSettings{.fast = fast});
    // The three empty answers turn the instruction pages, and 1 turns the sounds on; with them
    // off, the missing tones of the fast run would prove nothing.
    for (const char* line : {"y", "", "", "", "1", "sam", "I LOVE MY CAT.", "MY DOG IS OLD.",
                             "WHY IS MY DOG OLD?", "I FEEL SAD ABOUT IT.", "BYE.", "Q"}) {
      rig.device.answer(line);
    }
    EXPECT_EQ(rig.run(), 0) << rig.device.transcript();
    Result result;
    result.rows = rig.device.rows;
    // Each run has a directory of its own, which the closing notice names.
    for (std::string& row : result.rows) {
      // The directories differ between the two runs, so this row would make the comparison of rows
      // fail although the programs behaved alike.
      if (row.starts_with("        in the directory /")) row = "(the run's directory)";
    }
    result.prompts = rig.device.prompts;
    std::ifstream in("SAM", std::ios::binary);
    result.file.assign(std::istreambuf_iterator<char>(in), {});
    result.nextDraw = rig.random.uniform();
    result.seconds = rig.device.now();
    result.tones = rig.device.tones.size();
    return result;
  };
  Result normal = runWith(false);
  Result fast = runWith(true);
  EXPECT_EQ(fast.rows, normal.rows);
  EXPECT_EQ(fast.prompts, normal.prompts);
  EXPECT_EQ(fast.file, normal.file);
  // Two files that could not be read would both give an empty string and compare equal; this rules
  // that out.
  EXPECT_FALSE(fast.file.empty());
  EXPECT_EQ(fast.nextDraw, normal.nextDraw) << "the generator was drawn as often";
  EXPECT_NE(std::find(normal.rows.begin(), normal.rows.end(), "WOWZY ZOWZY!"), normal.rows.end())
      << "the script reaches a celebration";
  // Shows that the script does spend time and sound tones at normal speed, so that the zeros of
  // the fast run mean something.
  EXPECT_GT(normal.seconds, 20.0);
  EXPECT_GT(normal.tones, 100u);
  EXPECT_EQ(fast.seconds, 0.0) << "no pause and no tone took time";
  EXPECT_EQ(fast.tones, 0u);
}

TEST(ChatFlow, InstructionsForAnyAnswerBeginningWithY) {
  struct Case {
    const char* answer;
    bool shown;
  } cases[] = {{"yes", true}, {"Yes please", true}, {"y", true},
               {"n", false},  {"OK", false},        {"", false}};
  for (const Case& c : cases) {
    ChatRig rig;
    rig.device.answer(c.answer);
    // Queued only when the pages are expected. Otherwise the sound menu would take these answers,
    // and the 2 meant for it would arrive too late.
    if (c.shown) {
      rig.device.answer("ignored text");
      rig.device.answer("");
      rig.device.answer("");
    }
    rig.device.answer("2");
    // The status is not checked: the script holds nothing for the name question, so the run stops
    // there.
    rig.run();
    EXPECT_EQ(rig.shown("  The Brintle was originally concieved as an AI"), c.shown) << c.answer;
    if (!c.shown) continue;
    EXPECT_TRUE(rig.shown("     Press enter to continue? ignored text")) << c.answer;
    // Two pages end with this prompt. The first was answered with text, which stands on its row,
    // so just one bare prompt is left to count.
    EXPECT_EQ(rig.count("     Press enter to continue? "), 1) << c.answer;
    EXPECT_TRUE(rig.shown("  Press enter to start the Brintle? ")) << c.answer;
    EXPECT_TRUE(rig.shown("To end a session, simply type BYE.")) << c.answer;
  }
}

TEST(ChatFlow, KeysTypedOnTheLastInstructionPageDoNotAnswerItsPrompt) {
  ChatRig rig;
  rig.device.answer("y");
  rig.device.answer("");
  rig.device.answer("");
  // These keys arrive while the program polls, not as an answer to a question. Had they been kept
  // for the prompt, its row would end in ABC and the bare row below would not be found.
  for (char c : std::string("ABC")) rig.device.pressDuring(console::WaitFor::Poll, c);
  rig.device.answer("");
  rig.device.answer("2");
  rig.run();
  EXPECT_TRUE(rig.shown("  Press enter to start the Brintle? ")) << rig.device.transcript();
}

TEST(ChatFlow, SoundMenuIsShownAgainForNumbersOutsideOneToTwo) {
  ChatRig rig;
  for (const char* line : {"n", "0", "3", "-1", "", "ON", "1"}) rig.device.answer(line);
  rig.run();
  // The showings are those answered by 0, 3, -1, the empty line, and finally ON followed by 1. ON
  // is no number, so the question repeats itself without a new menu, which is why six answers make
  // five menus.
  EXPECT_EQ(rig.count("Thinking sounds:"), 5) << rig.device.transcript();
  EXPECT_EQ(rig.count("Redo from start"), 1) << "ON is refused inside the question";
  EXPECT_EQ(rig.context.soundMode, effects::SoundMode::On);
}

TEST(ChatFlow, TheSoundDeviceIsPreparedOnceWhenSoundsAreTurnedOnBeforeAnyTone) {
  struct Case {
    const char* answer;
    std::size_t prepared;
  } cases[] = {{"1", 1}, {"2", 0}};
  for (const Case& c : cases) {
    ChatRig rig;
    // The 3 is out of range and brings the menu back, so the device must be prepared for the
    // accepted answer and not for each showing of the menu.
    for (const char* line : {"n", "3", c.answer}) rig.device.answer(line);
    rig.run();
    // The list has one entry for each preparation, holding the number of tones sounded before it.
    // An ASSERT, because entry 0 is read next.
    ASSERT_EQ(rig.device.preparedAfterTones.size(), c.prepared) << c.answer;
    if (c.prepared > 0) {
      EXPECT_EQ(rig.device.preparedAfterTones[0], 0u) << "before the first animation's tones";
      EXPECT_FALSE(rig.device.tones.empty()) << "the animations' tones follow";
    }
  }
}

TEST(ChatFlow, NamesAreAskedAgainUntilUsable) {
  // Eight characters are the longest accepted name and nine the shortest refused for length. The
  // glyph's literal is split in two because a hex escape takes in all hex digits that follow:
  // written in one piece, \x01BOB would begin with the byte 0x1B.
  struct Case {
    const char* typed;
    const char* refusal;  // nullptr: accepted
  } cases[] = {{"ABCDEFGH", nullptr},
               {"\x01"
                "BOB",
                nullptr},  // a glyph of the code page is a letter of a name
               {"abcdefghi", "NAME TOO LONG!"},
               {"", "PLEASE ENTER A NAME!"},
               {"../X", "THAT NAME CANNOT BE USED!"},
               {"A/B", "THAT NAME CANNOT BE USED!"},
               {"..", "THAT NAME CANNOT BE USED!"},
               {"B\tOB", "THAT NAME CANNOT BE USED!"}};  // a tab is no letter
  for (const Case& c : cases) {
    ChatRig rig;
    rig.device.answer("n");
    rig.device.answer("2");
    rig.device.answer(c.typed);
    // Answers the repeated question after a refusal. After an accepted name it is merely the first
    // line of the conversation.
    rig.device.answer("SAM");
    rig.run();
    if (c.refusal == nullptr) {
      // The accepted names have no lower-case letters, so upper-casing leaves them equal to what
      // was typed.
      EXPECT_EQ(rig.context.userName, c.typed) << c.typed;
      // The user's name keeps its code page bytes while the file's name is their UTF-8 form; the
      // two differ for the glyph 0x01.
      EXPECT_EQ(rig.context.memoryFileName, console::toUtf8(c.typed)) << c.typed;
      EXPECT_TRUE(std::filesystem::is_regular_file(rig.context.memoryFileName)) << c.typed;
      continue;
    }
    EXPECT_TRUE(rig.shown(c.refusal)) << c.typed << "\n" << rig.device.transcript();
    EXPECT_EQ(rig.context.userName, "SAM") << c.typed;
    EXPECT_EQ(rig.count("PLEASE ENTER YOUR NAME. <8 DIGITS? SAM"), 1) << c.typed;
  }
}

TEST(ChatFlow, GreetingDependsOnFiveStoredStatements) {
  // The two sides of the threshold: four statements still get the greeting for a new user, five
  // the one for a returning user.
  for (int stored : {4, 5}) {
    ChatRig rig;
    std::vector<std::string> statements;
    for (int i = 1; i <= stored; ++i) statements.push_back("STATEMENT NUMBER " + std::to_string(i));
    storeStatements("JOE", statements);
    for (const char* line : {"n", "2", "joe"}) rig.device.answer(line);
    rig.run();
    if (stored == 4) {
      EXPECT_TRUE(rig.shown("HELLO JOE. COULD YOU ENTER A FEW STATEMENTS")) << stored;
      EXPECT_FALSE(rig.shown("HELLO AGAIN, JOE.")) << stored;
      continue;
    }
    int hello = rig.indexOf("HELLO AGAIN, JOE.");
    ASSERT_GE(hello, 0) << rig.device.transcript();
    // The recollection above the greeting names the same statement.
    std::string remember;
    for (const auto& row : rig.device.rows) {
      // rfind with position 0 tests only for a match at the start of the row. If several rows
      // match, the last one is kept.
      if (row.rfind("REMEMBER SAYING THAT ", 0) == 0) remember = row;
    }
    ASSERT_FALSE(remember.empty());
    // Cuts off the 21 characters of the prefix and the one closing character. For STATEMENT NUMBER
    // 3, of 18 characters, the row has 40, and 40 - 22 = 18 are taken.
    std::string recalled = remember.substr(21, remember.size() - 22);
    bool recollectionAbove = false;
    for (int i = 0; i < hello; ++i) {
      const std::string& row = rig.device.rows[static_cast<std::size_t>(i)];
      // The row must end in the statement and a full stop, with something before it. The size is
      // checked first because the subtraction below is unsigned and would wrap on a shorter row.
      // An 18-character statement needs a row of at least 20, whose last 19 are compared.
      if (row.size() > recalled.size() + 1 &&
          row.compare(row.size() - recalled.size() - 1, std::string::npos, recalled + ".") == 0) {
        recollectionAbove = true;
      }
    }
    EXPECT_TRUE(recollectionAbove) << rig.device.transcript();
  }
}

TEST(ChatFlow, OneAnimationBeforeEveryReadButTheFirst) {
  ChatRig rig;
  for (const char* line : {"n", "2", "ANN"}) rig.device.answer(line);
  // The phases are called one by one instead of through run(), so that the sweep's column can be
  // read between them.
  chat::startUp(rig.services, rig.context, 7);
  chat::greet(rig.services, rig.context);
  // Taken after the greeting, so that only movement within the conversation cycles is measured.
  int column = rig.display.sweepColumn;
  rig.device.answer("HELLO.");
  chat::conversationCycle(rig.services, rig.context, true);
  EXPECT_EQ(rig.display.sweepColumn, column) << "no animation before the first line";
  // An animation of three steps, then no recollection (2 of 7).
  rig.random.script({console::Random::valueFor(3, 25), 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                     console::Random::valueFor(2, 7)});
  rig.device.answer("HELLO.");
  // The last argument tells whether this is the first read; with false the animation comes before
  // it. The scripted numbers are used up in order, so a change in how many draws an animation
  // makes would shift the one meant for the recollection.
  chat::conversationCycle(rig.services, rig.context, false);
  EXPECT_EQ(rig.display.sweepColumn, column + 3);
  EXPECT_EQ(rig.count("HI!"), 2);
}

TEST(ChatFlow, FarewellPauseIsCutShortByAKeyAndQDuringThePausesIsThrownAway) {
  ChatRig rig;
  for (const char* line : {"n", "2", "ANN", "BYE."}) rig.device.answer(line);
  rig.device.pressDuring(console::WaitFor::Pause, 'X');  // the farewell's four seconds
  for (int i = 0; i < 3; ++i) rig.device.pressDuring(console::WaitFor::Pause, 'Q');
  // No Q after "Tap Q to Quit": the run must still be waiting for one.
  EXPECT_EQ(rig.run(), -1);
  EXPECT_TRUE(rig.shown("IT WAS A PLEASURE HELPING YOU, ANN."));
  // Proves where the run stopped: it had passed the pauses and asked for Q, so the three Q keys
  // pressed earlier were not kept for this prompt.
  EXPECT_EQ(rig.device.prompts.back(), "           Tap Q to Quit >>>");
}

TEST(ClosingNotice, SaysWhereTheFilesAreAsTheUserWouldTypeIt) {
  struct Kept final : memory::FileGuard {
    Outcome acquire(const std::string&) override { return Outcome::Done; }
    Outcome keep(const std::string&) override { return Outcome::Done; }
    void release(const std::string&) override {}
    std::string place() const override { return "this browser's storage for this page"; }
  } browser;
  // 5 + 60 + 14 = 79 characters. The expected line keeps the first 23 and the last 24 around three
  // dots, 50 in all; with the indent of 8, the 17 of the lead-in and the full stop it comes to 76.
  const std::string longPath = "/srv/" + std::string(60, 'a') + "/the/end/of/it";
  struct Case {
    const char* label;
    memory::StatementStore store;
    std::string current;
    std::string home;
    std::string line;  // after the notice's indent
  };
  // Home is shortened to ~ only where it ends at a path separator or at the end, so /home/adam
  // keeps its full form under /home/ada. In the code page case the two UTF-8 bytes of e acute
  // become the single byte 0x82, while the control byte and the three-byte character each become
  // one question mark.
  const Case cases[] = {
      {"the guard's place",
       {"SAM", "", &browser},
       "/",
       "/root",
       "in this browser's storage for this page."},
      {"the current directory", {}, "/home/ada/notes", "/home/ada", "in the directory ~/notes."},
      {"the home directory itself", {}, "/home/ada", "/home/ada", "in the directory ~."},
      {"a name that only starts as home does",
       {},
       "/home/adam",
       "/home/ada",
       "in the directory /home/adam."},
      {"no home", {}, "/home/ada", "", "in the directory /home/ada."},
      {"a home of /", {}, "/srv", "/", "in the directory /srv."},
      {"the data directory as typed",
       {"SAM", "../notes"},
       "/home/ada",
       "/home/ada",
       "in the directory ../notes."},
      {"what the code page cannot show",
       {"SAM", "caf\xC3\xA9/\x01/\xE4\xB8\xAD"},
       "/",
       "",
       "in the directory caf\x82/?/?."},
      {"too long for the line",
       {"SAM", longPath},
       "/",
       "",
       "in the directory " + longPath.substr(0, 23) + "..." +
           longPath.substr(longPath.size() - 24) + "."},
  };
  for (const Case& c : cases) {
    const std::string line = chat::filesPlaceLine(c.store, c.current, c.home);
    EXPECT_EQ(line, "        " + c.line) << c.label;
    // The line is in the code page, one byte to a character, so its size is also its width on the
    // screen.
    EXPECT_LE(line.size(), chat::kNoticeWidth) << c.label;
  }
}

TEST(ChatFlow, ClosingScreenWaitsForQAndIgnoresOtherKeys) {
  ChatRig rig;
  // GOOD BYE. ends the conversation just as BYE. does. At the closing screen x, y and z are passed
  // over, and a lower-case q is enough to quit.
  for (const char* line : {"n", "2", "ANN", "GOOD BYE.", "xyz", "q"}) rig.device.answer(line);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_TRUE(rig.shown("           Tap Q to Quit >>>"));
  // The farewell's pause and the closing screen's three: 4 + 1 + 3 + 5
  // seconds, each rounded to whole ticks.
  EXPECT_GT(rig.device.now(), 12.9);
}

TEST(ChatFlow, AFailureOfTheStatementFileStopsTheRunWithItsMessage) {
  ChatRig rig;
  // The name is in upper case because the typed one is converted before the file is looked for.
  // The stream is a temporary, closed at the end of the statement, so both bytes are in the file
  // before the run starts.
  std::ofstream("DAMAGED", std::ios::binary) << std::string("\xFF\xFF", 2);
  for (const char* line : {"n", "2", "damaged"}) rig.device.answer(line);
  EXPECT_EQ(rig.run(), 1);
  EXPECT_TRUE(rig.shown("Bad record length")) << rig.device.transcript();
}

// Whatever lies under the name that is not a regular file is never opened:
// the name is asked again, and nothing it points to is made or changed.
TEST(ChatFlow, ANameThatHoldsAnythingButAFileIsAskedAgain) {
  namespace fs = std::filesystem;
  struct Case {
    const char* label;
    std::function<void(const fs::path& outside)> make;  // puts something under SAM
  };
  // Each entry would betray an open in its own way: the link to a missing file would have its
  // target created, the link to a file would have its target changed, and opening the FIFO to read
  // would block with no writer.
  const Case cases[] = {
      {"directory", [](const fs::path&) { fs::create_directory("SAM"); }},
      {"link to a missing file", [](const fs::path& o) { fs::create_symlink(o / "new", "SAM"); }},
      {"link to a file",
       [](const fs::path& o) {
         std::ofstream(o / "kept") << "KEPT";
         fs::create_symlink(o / "kept", "SAM");
       }},
      {"link to /dev/null", [](const fs::path&) { fs::create_symlink("/dev/null", "SAM"); }},
      {"FIFO", [](const fs::path&) { ASSERT_EQ(mkfifo("SAM", 0644), 0); }},
  };
  for (const Case& c : cases) {
    ChatRig rig;
    TempDir outsideDir;  // becomes the current directory while it lives
    const fs::path outside = outsideDir.path();
    // Making outsideDir moved the current directory there. Without going back, SAM would be put
    // outside and the run would keep its files there too.
    fs::current_path(rig.dir.path());
    c.make(outside);
    // If SAM were wrongly accepted, bob would be taken as a line of conversation and the user's
    // name below would not be BOB.
    for (const char* line : {"n", "2", "sam", "bob", "MY CAT IS GREY.", "BYE.", "Q"}) {
      rig.device.answer(line);
    }
    EXPECT_EQ(rig.run(), 0) << c.label << "\n" << rig.device.transcript();
    EXPECT_TRUE(rig.shown("THAT NAME CANNOT BE USED!")) << c.label;
    EXPECT_EQ(rig.context.userName, "BOB") << c.label;
    EXPECT_FALSE(fs::exists(outside / "new")) << c.label << ": nothing made outside";
    // Only the link to a file makes this target; the other cases have nothing to compare.
    if (fs::exists(outside / "kept")) {
      std::ifstream in(outside / "kept");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "KEPT") << c.label;
    }
  }
}

TEST(ChatFlow, ANonAsciiNameHasItsFileUnderTheUtf8Name) {
  ChatRig rig;
  // JOS and e acute as the code page has them; the file is JOSÉ in UTF-8.
  for (const char* line : {"n", "2", "jos\x82", "MY CAT IS VERY GREY.", "BYE.", "Q"}) {
    rig.device.answer(line);
  }
  EXPECT_EQ(rig.run(), 0);
  // Upper-casing works on code page bytes: e acute, 0x82, becomes its capital, 0x90. The file's
  // name is that capital in UTF-8, the bytes C3 89.
  EXPECT_EQ(rig.context.userName, "JOS\x90");
  EXPECT_EQ(rig.context.memoryFileName, "JOS\xC3\x89");
  EXPECT_TRUE(std::filesystem::is_regular_file("JOS\xC3\x89"));
  EXPECT_FALSE(std::filesystem::exists("JOS\x90"));
}

TEST(ChatFlow, AFileUnderTheOldCodePageNameIsTakenOver) {
  namespace fs = std::filesystem;
  // Just enough statements for the returning user's greeting, so the greeting shows whether this
  // file is the one in use.
  const std::vector<std::string> five = {"YOUR CAT IS GREY", "YOUR DOG IS BROWN", "YOUR HAT IS RED",
                                         "YOUR CAR IS FAST", "YOUR JOB IS HARD"};
  struct Case {
    const char* label;
    bool utf8FileToo;     // a file under the UTF-8 name exists as well
    bool noticeExpected;  // a line for standard error
  };
  for (const Case& c : {Case{"only the old file", false, false}, Case{"both", true, true}}) {
    ChatRig rig;
    storeStatements("JOS\x90", five);
    // A single statement is below the threshold of five, so when both files exist and the UTF-8
    // one is used, the returning greeting must be absent.
    if (c.utf8FileToo) storeStatements("JOS\xC3\x89", {"YOUR NEW FILE IS HERE"});
    for (const char* line : {"n", "2", "jos\x82", "BYE.", "Q"}) rig.device.answer(line);
    EXPECT_EQ(rig.run(), 0) << c.label;
    EXPECT_EQ(rig.context.memoryFileName, "JOS\xC3\x89") << c.label;
    // With only the old file, it must be gone from its old name after the run; with both, it must
    // still be there, since the UTF-8 name is already taken.
    EXPECT_EQ(fs::exists("JOS\x90"), c.utf8FileToo) << c.label << ": renamed, or left alone";
    EXPECT_EQ(rig.context.fileNotice.empty(), !c.noticeExpected) << c.label;
    // Five statements under the name greet a returning user from them.
    EXPECT_EQ(rig.shown("HELLO AGAIN, JOS\x90."), !c.utf8FileToo) << c.label;
  }
}

}  // namespace
