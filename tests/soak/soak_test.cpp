// The long run: many lines of real English through the built program in
// plain mode, thinking sounds off, in one run under one name.
//
// The lines are sentences from the fortune files of Debian's fortunes-min
// package, installed here when missing and permitted. They come as found:
// many are refused (commas, contractions, more than one sentence), the rest
// are answered. The run must never crash, every line must get its refusal or
// reply, memory must stay flat, and the statement file must hold only whole
// records, each a reflected typed statement, in the order typed.
//
// BRINTLE_SOAK_LINES sets the number of lines (300 by default, about half a
// minute; `make soak` runs 20 000).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/rig.h"
#include "support/statement_file.h"

// Built with the address sanitizer (the program too, in the same build),
// freed memory is held back in quarantine, so the resident size grows
// whatever the program does; the figures are still printed.
#if defined(__SANITIZE_ADDRESS__)
#define BRINTLE_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINTLE_SOAK_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

const char* const kFortuneDir = "/usr/share/games/fortunes";
const std::vector<std::string> kFortuneFiles = {"fortunes", "literature", "riddles"};
constexpr const char* kStartMarker = "SOAK START";
constexpr const char* kEndMarker = "SOAK END";
constexpr const char* kMarkerRefusal = "PLEASE END WITH SOME PUNCTUATION!";

const std::set<std::string> kRefusals = {
    "INPUT TOO LONG.",
    "SILENT ARE WE?",
    "TOO MANY SPACES!",
    "NO NEED FOR COMMAS!",
    "PLEASE END WITH SOME PUNCTUATION!",
    "ONE SENTENCE AT A TIME!",
    "LESS THAN 21 WORDS PLEASE!",
    "NO CONTRACTIONS PLEASE!",
};

// Words that reflection turns into one another; a stored statement equals
// its typed line up to these.
const std::set<std::string> kPersonWords = {"I",    "ME",    "YOU",    "MY",       "YOUR",
                                            "MINE", "YOURS", "MYSELF", "YOURSELF", "ELODA",
                                            "AM",   "ARE",   "WAS",    "WERE"};

// Three statements stored before the run, so that a recollection always has
// something to print and every accepted line shows a reply.
const std::vector<std::string> kSeeds = {"YOUR FIRST SEED IS HERE", "THE SECOND SEED IS GREEN",
                                         "YOUR THIRD SEED IS SMALL"};

// Words put in front of the sentences on later rounds through the text, so
// that every line typed is different from every other.
const std::vector<std::string> kPrefixes = {
    "Today",   "Yesterday", "Once",     "Honestly", "Often",   "Lately",    "Truly",
    "Still",   "Surely",    "Indeed",   "Usually",  "Clearly", "Sadly",     "Luckily",
    "Frankly", "Secretly",  "Probably", "Finally",  "Perhaps", "Evidently", "Rarely"};

int soakLines() {
  const char* value = std::getenv("BRINTLE_SOAK_LINES");
  return value ? std::max(1, std::atoi(value)) : 300;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool haveFortunes() { return fs::exists(fs::path(kFortuneDir) / kFortuneFiles[0]); }

// The sentences of the fortune files: plain ASCII, blanks collapsed, each
// ending at its own full stop, question or exclamation mark.
std::vector<std::string> sentences() {
  std::vector<std::string> out;
  for (const auto& name : kFortuneFiles) {
    std::ifstream in(fs::path(kFortuneDir) / name, std::ios::binary);
    std::string text;
    for (std::string line; std::getline(in, line);) {
      if (line == "%") line = ".";  // a fortune ends a sentence
      text += line + " ";
    }
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      // Only what every device can type: no bytes beyond ASCII, and none of
      // the backspaces some fortunes underline with.
      if (c >= 0x80 || (c < 0x20 && !std::isspace(c)) || c == 0x7F) continue;
      const char ch = std::isspace(c) ? ' ' : static_cast<char>(c);
      if (ch == ' ' && (current.empty() || current.back() == ' ')) continue;
      current += ch;
      const bool end = ch == '.' || ch == '?' || ch == '!';
      const bool more = i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == '?' ||
                                                text[i + 1] == '!' || text[i + 1] == '"');
      if (end && !more) {
        while (!current.empty() && current.back() == ' ') current.pop_back();
        if (current.size() > 2 && current.size() <= 200) out.push_back(current);
        current.clear();
      }
    }
  }
  return out;
}

bool saysGoodbye(const std::string& line) {
  // The dispatcher looks at the first two words as the engine splits them.
  const std::string u = upper(line);
  const std::size_t space = u.find(' ');
  const std::string first = u.substr(0, space);
  const std::string second =
      space == std::string::npos ? "" : u.substr(space + 1, u.find(' ', space + 1) - space - 1);
  return first == "BYE" || first == "GOODBYE" || (first == "GOOD" && second == "BYE");
}

bool celebrates(const std::string& line) {
  for (const auto& w : words(upper(line))) {
    if (w == "KISS" || w == "SEX" || w == "LOVE") return true;
  }
  return false;
}

// `count` different lines. Three in four lose their commas, which would
// refuse most of them; a celebration word brings a show of several seconds,
// so only one such line in 25 is kept.
std::vector<std::string> soakScript(const std::vector<std::string>& text, int count) {
  std::vector<std::string> out;
  std::set<std::string> seen = {kStartMarker, kEndMarker};
  int celebrations = 0;
  for (std::size_t i = 0; static_cast<int>(out.size()) < count; ++i) {
    const std::size_t round = i / text.size();
    if (round > kPrefixes.size()) break;
    std::string line = text[i % text.size()];
    if (i % 4 != 3) line.erase(std::remove(line.begin(), line.end(), ','), line.end());
    std::string collapsed;
    for (char c : line) {
      if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
      collapsed += c;
    }
    line = round == 0 ? collapsed : kPrefixes[round - 1] + " " + collapsed;
    if (saysGoodbye(line)) continue;
    if (celebrates(line) && celebrations++ % 25 != 0) continue;
    if (!seen.insert(line).second) continue;
    out.push_back(line);
  }
  return out;
}

// A statement with the person words blanked out, as a line and as the
// record made of it are compared.
std::string neutral(const std::vector<std::string>& ws) {
  std::string out;
  for (const auto& w : ws) {
    if (!out.empty()) out += ' ';
    out += kPersonWords.count(w) ? "*" : w;
  }
  return out;
}

// What the engine would work on: upper case, end punctuation and trailing
// blanks gone, one leading BUT dropped.
std::string statementKey(const std::string& line) {
  std::string s = upper(line);
  while (!s.empty() && (s.back() == '.' || s.back() == '?' || s.back() == '!' || s.back() == ' '))
    s.pop_back();
  std::vector<std::string> ws = words(s);
  if (!ws.empty() && ws.front() == "BUT") ws.erase(ws.begin());
  return neutral(ws);
}

// A typed line's echo is one output line, however many rows it wrapped over.
bool echoAt(const std::vector<std::string>& out, std::size_t at, const std::string& line) {
  return at < out.size() && out[at] == line;
}

TEST(Soak, ThousandsOfEnglishLinesEachGetAnAnswerAndTheFileStaysWhole) {
  // tools/install-deps.sh installs them for `make test`.
  if (!haveFortunes()) GTEST_SKIP() << "no fortune files to read: install fortunes-min";
  const std::vector<std::string> text = sentences();
  ASSERT_GT(text.size(), 100u);
  const std::vector<std::string> script = soakScript(text, soakLines());
  ASSERT_EQ(static_cast<int>(script.size()), soakLines());

  testing_support::TempDir dir;
  testing_support::writeFileBytes("SAM", testing_support::statementFileBytes(kSeeds));
  const auto started = std::chrono::steady_clock::now();
  testing_support::ChildOptions options;
  testing_support::ChildProcess child(BRINTLE_BINARY_PATH, options);
  auto markerAnswered = [](const char* marker) {
    return [marker](const std::vector<std::string>& lines) {
      const std::size_t n = lines.size();
      return n >= 2 && lines[n - 1] == kMarkerRefusal && lines[n - 2] == marker;
    };
  };
  child.send(std::string("n\n2\nsam\n") + kStartMarker + "\n");
  ASSERT_TRUE(child.readUntil(markerAnswered(kStartMarker), 60)) << child.transcript();
  const long rssStart = child.statusKilobytes("VmRSS");
  const long hwmStart = child.statusKilobytes("VmHWM");

  // The lines go in from a thread of their own, as fast as the pipe takes
  // them, while this one reads the answers.
  std::thread writer([&] {
    std::string all;
    for (const auto& line : script) all += line + "\n";
    all += std::string(kEndMarker) + "\n";
    child.send(all);
  });
  const double allowed = 120 + 0.5 * static_cast<double>(script.size());
  const bool finished = child.readUntil(markerAnswered(kEndMarker), allowed);
  writer.join();
  const long rssEnd = child.statusKilobytes("VmRSS");
  const long hwmEnd = child.statusKilobytes("VmHWM");
  child.closeInput();
  const int status = child.wait(60);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(finished) << "the end marker was answered\n" << child.transcript().substr(0, 4000);
  EXPECT_EQ(status, 0) << "the end of input ends the run with status 0";

  // Walk the output: each typed line's echo, then at least one row of
  // refusal or reply before the next echo.
  const std::vector<std::string>& out = child.lines();
  std::size_t at = 0;
  while (at < out.size() && out[at] != kStartMarker) ++at;
  ASSERT_LT(at, out.size());
  at += 2;  // the marker and its refusal
  int refused = 0;
  int replied = 0;
  int silent = 0;
  std::vector<bool> accepted(script.size(), false);
  for (std::size_t i = 0; i <= script.size(); ++i) {
    const std::string& line = i < script.size() ? script[i] : std::string(kEndMarker);
    std::size_t echo = at;
    while (echo < out.size() && !echoAt(out, echo, line)) ++echo;
    ASSERT_LT(echo, out.size()) << "line " << i << " is shown: " << line;
    if (i > 0) {
      const std::size_t answerRows = echo - at;
      const std::string& previous = script[i - 1];
      if (answerRows == 0) {
        ++silent;
        ADD_FAILURE() << "line " << i - 1 << " got neither refusal nor reply: " << previous;
      } else if (answerRows == 1 && kRefusals.count(out[at])) {
        ++refused;
      } else {
        ++replied;
        accepted[i - 1] = true;
      }
    }
    at = echo + 1;
  }

  // The file: the seeds, then records each matching a later accepted line.
  const testing_support::StatementFile file = testing_support::readStatementFile("SAM");
  EXPECT_TRUE(file.whole) << file.describe();
  ASSERT_GE(file.records.size(), kSeeds.size());
  EXPECT_EQ(std::vector<std::string>(file.records.begin(), file.records.begin() + 3), kSeeds);
  std::map<std::string, std::vector<std::size_t>> byKey;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (accepted[i]) byKey[statementKey(script[i])].push_back(i);
  }
  std::size_t next = 0;  // records follow the typed order
  int unmatched = 0;
  for (std::size_t r = kSeeds.size(); r < file.records.size(); ++r) {
    const std::string& record = file.records[r];
    EXPECT_LE(record.size(), 128u);
    bool found = false;
    const auto it = byKey.find(neutral(words(record)));
    if (it != byKey.end()) {
      const auto pos = std::lower_bound(it->second.begin(), it->second.end(), next);
      if (pos != it->second.end()) {
        next = *pos + 1;
        found = true;
      }
    }
    if (!found && record.size() == 128) {
      // Cut at 128 characters: its last word may be a piece of one.
      std::vector<std::string> ws = words(record);
      ws.pop_back();
      const std::string head = neutral(ws) + " ";
      for (std::size_t i = next; i < script.size() && !found; ++i) {
        if (accepted[i] && statementKey(script[i]).rfind(head, 0) == 0) {
          next = i + 1;
          found = true;
        }
      }
    }
    if (!found) {
      ++unmatched;
      ADD_FAILURE() << "record " << r + 1 << " is no accepted line in order: " << record;
      if (unmatched > 5) break;
    }
  }
  const std::size_t stored = file.records.size() - kSeeds.size();
  EXPECT_LE(stored, static_cast<std::size_t>(replied));

  std::cout << "[soak] lines " << script.size() << ", replied " << replied << ", refused "
            << refused << ", unanswered " << silent << ", records stored " << stored << " (file "
            << file.describe() << "), VmRSS " << rssStart << " -> " << rssEnd << " kB, VmHWM "
            << hwmStart << " -> " << hwmEnd << " kB, " << seconds << " s" << std::endl;
#ifndef BRINTLE_SOAK_ASAN
  // Nothing the run keeps grows with the number of lines.
  EXPECT_LE(hwmEnd - hwmStart, 8 * 1024) << "peak memory grew by more than 8 MB";
#endif
}

}  // namespace
