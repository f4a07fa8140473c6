// Fuzzes what a typed line reaches: input acceptance, and for an accepted
// line the dispatcher, reflection and every reply behind it, with the
// statement file of the name on disk.
//
// Input: a first byte that picks how many statements are stored before the
// lines (none, 2, 3 or 6: below and above the counts that change the
// replies), the thinking-sound setting, how many of the stored statements
// the run has remembered (0..5: five start the echoes) and, with the second
// byte, the generator's seed; then up to two typed lines separated by line
// ends. A byte 0x08 in a line is typed as Backspace, every other byte as
// that character.
//
// The state that earlier lines of a run would leave, the file and the
// run's memory of it, is set up by the first byte instead of typed: each
// execution types at most two lines, one and the next that it can change,
// and so costs a few hundred microseconds rather than a conversation's
// worth.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "engine/dispatcher.h"
#include "engine/input.h"
#include "engine/lookup.h"
#include "engine/vocabulary.h"
#include "fuzz_check.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"
#include "support/rig.h"

namespace {

using fuzz_support::require;
using fuzz_support::requireOr;
using testing_support::TestDevice;

constexpr int kMostLines = 2;
constexpr int kRecentSlots = 5;
constexpr const char* kFileName = "SAM";
constexpr std::array<int, 4> kStoredBefore = {0, 2, 3, 6};
constexpr std::array<std::string_view, 6> kStoredTexts = {
    "YOUR DOG IS BROWN",
    "YOU LIKE THE CAR",
    " HELLO THERE",
    "A FRIEND OF YOURS",
    "YOU ARE WORRIED ABOUT YOUR JOB",
    "THE CAT HATES YOU",
};

constexpr std::array<std::string_view, 7> kCommandWords = {"TELL", "TALK",   "SPEAK", "SAY",
                                                           "PICK", "CHOOSE", "CHANGE"};

bool isEndPunctuation(char c) { return c == '.' || c == '?' || c == '!'; }

std::string trimmedRecord(std::string_view text) {
  std::string out(text.substr(0, static_cast<std::size_t>(memory::kMaxTextLength)));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void checkSlots(const engine::Utterance& u, const std::string& line) {
  require(u.words[0].empty(), "slot 0 is always empty", line);
  require(u.words[engine::kWordSlots - 1].empty(), "slot 21 is always empty", line);
  require(u.wordCount >= 0 && u.wordCount <= 20, "wordCount stays within 0..20", line);
}

void checkAccepted(const engine::Utterance& u, const std::string& line) {
  checkSlots(u, line);
  // Only here: the yes/no answer of a one-word question later swaps its word
  // into slot 2, beyond wordCount 1, which is how that answer is meant to be.
  for (int i = u.wordCount + 1; i < engine::kWordSlots; ++i) {
    require(u.words[i].empty(), "after acceptance the slots beyond wordCount are empty", line);
  }
  require(u.wordCount >= 1, "an accepted line has at least one word", line);
  require(u.statement == u.inputLine, "after acceptance statement equals inputLine", line);
  require(u.statement.size() <= 128, "an accepted line holds at most 128 characters", line);
  require(u.statement.find("  ") == std::string::npos, "no two blanks in a row", line);
  require(std::none_of(u.statement.begin(), u.statement.end(),
                       [](char c) { return c == ',' || isEndPunctuation(c); }),
          "no comma and no end punctuation is left", line);
  std::string joined;
  for (int i = 1; i <= u.wordCount; ++i) {
    require(u.words[i].find(' ') == std::string::npos, "a word never holds a blank", line);
    require(!engine::contains(engine::vocabulary::contractions, u.words[i]),
            "no accepted word is a contraction", line);
    if (i > 1) joined += ' ';
    joined += u.words[i];
  }
  require(joined == u.statement, "the words joined by blanks are the statement", line);
}

// Two blanks in a row after dispatch come only from an article fused at the
// very end of a question (A or THE with its trailing blank), swapped to the
// front by the yes/no answer ("ARE A?" gives "A  ARE").
bool blanksTwiceOnlyAfterAFusedArticle(const std::string& statement) {
  for (std::size_t at = statement.find("  "); at != std::string::npos;
       at = statement.find("  ", at + 1)) {
    const std::size_t blank = at == 0 ? std::string::npos : statement.rfind(' ', at - 1);
    const std::size_t start = blank == std::string::npos ? 0 : blank + 1;
    const std::string word = statement.substr(start, at - start);
    if (word != "A" && word != "THE") return false;
  }
  return true;
}

// The line the console hands over for the keys typed: Backspace takes back
// one character, and a character beyond the 255th is refused.
std::string typedLine(const std::string& keys) {
  std::string line;
  for (char c : keys) {
    if (c == '\b') {
      if (!line.empty()) line.pop_back();
    } else if (line.size() < 255) {
      line += c;
    }
  }
  return console::toUpper(line);
}

// The refusal the checks give, in their order, or the empty text for an
// accepted line; worked out afresh from the rules, not from the code.
std::string expectedRefusal(std::string line) {
  if (line.size() > 128) return "INPUT TOO LONG.";
  if (line.empty()) return "SILENT ARE WE?";
  if (line.find("  ") != std::string::npos) return "TOO MANY SPACES!";
  if (line.find(',') != std::string::npos) return "NO NEED FOR COMMAS!";
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.empty() || !isEndPunctuation(line.back())) return "PLEASE END WITH SOME PUNCTUATION!";
  while (!line.empty() && isEndPunctuation(line.back())) line.pop_back();
  if (std::any_of(line.begin(), line.end(), isEndPunctuation)) return "ONE SENTENCE AT A TIME!";
  if (std::count(line.begin(), line.end(), ' ') >= 20) return "LESS THAN 21 WORDS PLEASE!";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(' ', start);
    if (engine::contains(engine::vocabulary::contractions, line.substr(start, end - start))) {
      return "NO CONTRACTIONS PLEASE!";
    }
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

bool expectGoodbye(const engine::Utterance& u) {
  if (engine::contains(kCommandWords, u.words[1])) return false;
  return u.words[1] == "BYE" || u.words[1] == "GOODBYE" ||
         (u.words[1] == "GOOD" && u.words[2] == "BYE");
}

// The give-up ending of an association with too few statements prints
// nothing; its two tones show that it ran.
bool gaveUpSilently(const TestDevice& device, std::size_t tonesBefore) {
  bool first = false;
  for (std::size_t i = tonesBefore; i < device.tones.size(); ++i) {
    if (device.tones[i].hz == 4000) first = true;
    if (first && device.tones[i].hz == 3000) return true;
  }
  return false;
}

std::vector<std::string> splitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty() && static_cast<int>(lines.size()) < kMostLines) {
    const std::size_t end = bytes.find('\n');
    lines.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// ---------------------------------------------------------------------------
// The statement file, seen from outside the store

// The file holding the first `count` stored texts, byte for byte as that
// many appends leave it.
std::string storedFile(int count) {
  return memory::statementFileBytes(
      std::vector<std::string>(kStoredTexts.begin(), kStoredTexts.begin() + count));
}

// Puts the file of the first `count` stored texts under `name`, or none for
// 0: one write, where appending them would lock and flush for each. Returns
// the bytes written.
const std::string& writeStoredFile(const char* name, int count) {
  static const std::array<std::string, kStoredTexts.size() + 1> files = [] {
    std::array<std::string, kStoredTexts.size() + 1> made;
    for (std::size_t i = 0; i < made.size(); ++i) made[i] = storedFile(static_cast<int>(i));
    return made;
  }();
  // The file this wrote last stays open: nothing but this function takes
  // the name from it, so the next input's file is written into it without
  // looking the name up again.
  static int written = -1;
  const std::string& bytes = files[static_cast<std::size_t>(count)];
  if (count == 0) {
    ::unlink(name);
    if (written >= 0) ::close(written);
    written = -1;
    return bytes;
  }
  if (written < 0) written = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const auto size = static_cast<off_t>(bytes.size());
  require(written >= 0 && ::pwrite(written, bytes.data(), bytes.size(), 0) == size &&
              ::ftruncate(written, size) == 0,
          "the stored statements are written before the lines", name);
  return bytes;
}

// The file's bytes as they are on disk, read without the store; empty while
// there is none.
std::string fileBytes(const char* name) {
  std::string bytes;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// The size of the file, 0 while there is none.
off_t fileSize(const char* name) {
  struct stat status {};
  return ::stat(name, &status) == 0 ? status.st_size : 0;
}

// The texts of the complete records in `bytes`, walked by the file format
// alone.
std::vector<std::string_view> recordsOf(std::string_view bytes) {
  std::vector<std::string_view> records;
  for (std::size_t offset = 0; offset + memory::kLengthFieldSize <= bytes.size();
       offset += memory::kSlotSize) {
    const std::size_t length =
        static_cast<unsigned char>(bytes[offset]) |
        static_cast<std::size_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
    if (length > static_cast<std::size_t>(memory::kMaxTextLength) ||
        offset + memory::kLengthFieldSize + length > bytes.size()) {
      break;
    }
    records.push_back(bytes.substr(offset + memory::kLengthFieldSize, length));
  }
  return records;
}

// The clicks that have followed typed lines so far.
std::size_t clicksOf(const TestDevice& device) {
  return static_cast<std::size_t>(std::count_if(device.tones.begin(), device.tones.end(),
                                                [](const auto& tone) { return tone.hz == 7000; }));
}

void typeLine(TestDevice& device, const std::string& line) {
  std::vector<console::InputEvent> keys;
  keys.reserve(line.size() + 1);
  for (char c : line) {
    keys.push_back(c == '\b' ? console::InputEvent::backspace()
                             : console::InputEvent::character(static_cast<std::uint8_t>(c)));
  }
  keys.push_back(console::InputEvent::enter());
  device.answerKeys(keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // One directory for the whole run, the name's file made afresh per input.
  static testing_support::TempDir dir;
  const std::uint8_t control = data[0];
  const int storedBefore = kStoredBefore[control & 3];
  // The file as it stands before each line: as the line before left it.
  std::string stored = writeStoredFile(kFileName, storedBefore);

  // Only text, rows and tones are checked: the pixels, which cost most of the
  // time under coverage instrumentation, are left out. The rig is made
  // afresh for every input, in the same place each time (one on the stack
  // costs the sanitizer more), and is gone again when the input ends:
  // libFuzzer takes an input that leaves memory behind for a leak and runs
  // it once more to look.
  static std::optional<testing_support::Rig> made;
  made.emplace(kFileName, (control & 4) ? effects::SoundMode::On : effects::SoundMode::Off,
               console::ConsoleSettings{.drawPixels = false});
  const struct Unmade {
    ~Unmade() { made.reset(); }
  } unmade;
  testing_support::Rig& rig = *made;
  rig.random.reseed(static_cast<std::uint64_t>(control >> 6) << 8 | data[1]);
  // The run has remembered the last of the stored statements, as many as it
  // would have after that many lines of its own; five let the echoes begin.
  const int recent = std::min({(control >> 3) & 7, storedBefore, kRecentSlots});
  for (int i = 1; i <= recent; ++i) {
    rig.context.recentStatements[static_cast<std::size_t>(i)] =
        kStoredTexts[static_cast<std::size_t>(storedBefore - recent + i - 1)];
  }
  rig.context.recentCount = recent;

  const auto lines =
      splitLines(std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  engine::Utterance utterance;
  for (const std::string& line : lines) {
    typeLine(rig.device, line);
    const std::size_t clicks = clicksOf(rig.device);
    const bool accepted = engine::acceptInput(rig.services, rig.context, utterance);
    require(clicksOf(rig.device) == clicks + 1, "every line is followed by its click", line);
    const std::string refusal = expectedRefusal(typedLine(line));
    require(accepted == refusal.empty(), "a line is accepted exactly when no check fails", line);
    if (!accepted) {
      requireOr(rig.device.rows.back() == refusal,
                "a refused line is answered with the message of the first check that fails",
                [&] { return line + "\n" + rig.device.rows.back(); });
      require(fileSize(kFileName) == static_cast<off_t>(stored.size()), "a refusal stores nothing",
              line);
      continue;
    }
    checkAccepted(utterance, line);

    const bool goodbye = expectGoodbye(utterance);
    const std::size_t rowsBefore = rig.device.rows.size();
    const std::size_t tonesBefore = rig.device.tones.size();
    const engine::DispatchOutcome outcome =
        engine::dispatchReply(rig.services, rig.context, utterance);
    require((outcome == engine::DispatchOutcome::Goodbye) == goodbye,
            "goodbye is returned exactly for BYE, GOODBYE and GOOD BYE", line);
    if (goodbye) break;  // the farewell belongs to the chat flow

    checkSlots(utterance, line);
    require(blanksTwiceOnlyAfterAFusedArticle(utterance.statement),
            "two blanks in a row come only after an article fused at the end", line);
    require(rig.context.recentCount >= 0 && rig.context.recentCount <= kRecentSlots,
            "the short-term memory holds 0..5 statements", line);

    const std::size_t storedCount = recordsOf(stored).size();
    const bool printed = rig.device.rows.size() > rowsBefore;
    requireOr(printed || (gaveUpSilently(rig.device, tonesBefore) && storedCount < 3),
              "every accepted line gets a reply, or the give-up ending when under 3 are stored",
              [&] { return line + "\n" + rig.device.transcript(); });
    // A file the reply did not make longer holds no new record; one it did
    // is held against the one before it.
    if (fileSize(kFileName) == static_cast<off_t>(stored.size())) continue;
    std::string after = fileBytes(kFileName);
    const auto records = recordsOf(after);
    require(after.compare(0, stored.size(), stored) == 0,
            "a reply leaves the stored records as they were", line);
    require(records.size() == storedCount + 1,
            "a reply stores at most one statement, a whole record", line);
    require(trimmedRecord(records.back()) == trimmedRecord(utterance.statement),
            "the stored record is the reflected statement", line);
    stored = std::move(after);
  }
  return 0;
}
