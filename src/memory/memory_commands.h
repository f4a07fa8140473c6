// The memory commands: what is stored under a name, shown, exported,
// imported, forgotten, checked and repaired, beside the conversation.
//
// Each command is a plain function of the statement store (its file name
// and directory) and returns what to print and the exit status, so that any
// front end can offer them. None creates a statement file that is not there
// (an import of at least one line makes the name's file). The pieces over
// bytes (reading a file's records, reading an import's lines, building a
// file) work without any file, for front ends that keep the bytes
// elsewhere.
//
// How they write: a command that changes the file builds the complete new
// file in a temporary file beside it (a name no user name can produce),
// syncs it once and renames it over the old one, all under one exclusive
// lock on one descriptor held for the whole command. A crash at any moment
// leaves either the old file or the new one whole; a run of the program
// waiting for the lock meanwhile goes on with the new file. A store with a
// guard (the browser's files) holds it around the whole command, as every
// store operation does, and the guard keeps what a changing command left.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/statement_store.h"

namespace memory {

// ---------------------------------------------------------------------------
// Bytes

// One whole record of a statement file: its number (its slot) and its text
// as stored, all L bytes.
struct StoredRecord {
  int number = 0;
  std::string text;
};

// A record whose length field is above 128: damaged.
struct DamagedRecord {
  int number = 0;
  unsigned length = 0;
};

// What a statement file's bytes hold, slot by slot, records 1..32700: the
// whole records (a damaged slot does not hide the ones after it, since
// slots sit at fixed offsets) and the damaged ones. A last record cut short
// is the file's normal end, not damage.
struct FileSurvey {
  std::vector<StoredRecord> records;
  std::vector<DamagedRecord> damaged;
  std::size_t bytesPastTheLimit = 0;  // bytes after slot 32700, never read
  bool whole() const { return damaged.empty(); }
};
FileSurvey surveyStatementFile(std::string_view bytes);

// The bytes of a file holding `texts` (each at most 128 bytes) as records
// 1, 2, ..., as appends write them: each slot padded with zero bytes only
// where a later record follows, the file ending right after the last text.
std::string statementFileBytes(const std::vector<std::string>& texts);

// The lines of an import, checked all before anything is stored: every
// line that holds more than blanks (a CRLF line end and a byte-order mark at
// the start taken as they come) in the code page, upper-cased as typed
// lines are; a line of blanks (spaces and tabs) alone is skipped as an
// empty one is, and counted. Each character is taken as a typed line's
// (console::lineByte: a tab kept, the stand-in for one the code page cannot
// hold). Each line that is not UTF-8, holds a control character other than
// the tab, or is longer than 128 characters, is one problem naming its line
// number.
//
// The texts are kept in blocks of their bytes alone: a statement costs its
// characters and five bytes beside, not a string of its own.
class ImportTexts {
 public:
  void push_back(std::string_view text);
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  void clear();
  // Text `i` (from 0), valid while the texts are neither added to nor
  // cleared.
  std::string_view view(std::size_t i) const {
    return {blocks_[starts_[i] / kBlock].data() + starts_[i] % kBlock, lengths_[i]};
  }
  std::string operator[](std::size_t i) const { return std::string(view(i)); }
  // As operator[]; std::out_of_range past the last.
  std::string at(std::size_t i) const;

  // Each text as a string, in order.
  class const_iterator {
   public:
    const_iterator(const ImportTexts& texts, std::size_t i) : texts_(&texts), i_(i) {}
    std::string operator*() const { return (*texts_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    const ImportTexts* texts_;
    std::size_t i_;
  };
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, size()}; }

  friend bool operator==(const ImportTexts& a, const ImportTexts& b);
  friend bool operator==(const ImportTexts& a, const std::vector<std::string>& b);

 private:
  static constexpr std::size_t kBlock = 65536;  // no text lies across two
  std::vector<std::string> blocks_;
  std::vector<std::uint32_t> starts_;  // block * kBlock + offset in it
  std::vector<std::uint8_t> lengths_;  // at most 128
};

struct ImportLines {
  ImportTexts texts;                  // in the code page, when no problems
  std::vector<std::string> problems;  // "line N: ..."
  int blankLines = 0;                 // lines of blanks alone, skipped
};

// Reads an import's input (UTF-8) as it comes, a block at a time, in memory
// bounded by the largest input that can be imported: 32700 lines of at most
// 128 characters (blank lines between them cost nothing). Reading stops
// with a problem, and the rest of the input need not be read, at the first
// line too long to be looked at (more bytes than 128 characters can take),
// at the 32701st statement, once kMostImportProblems lines are refused, or
// past the bytes that 32700 of the longest lines take (empty lines too).
// The lines come out the same however the input is split into blocks.
inline constexpr int kMostImportProblems = 20;
class ImportReader {
 public:
  // Takes the next bytes of the input. False once the import is refused
  // whatever follows: the caller stops reading.
  bool take(std::string_view bytes);
  // The input has ended: every line read, or the problems.
  ImportLines finish();

 private:
  void endLine();
  void refuse(std::string problem);

  std::string line_;          // the line being read, without its end
  int number_ = 0;            // lines ended so far
  std::size_t consumed_ = 0;  // their bytes, line ends included
  int statements_ = 0;        // of them, the lines that can be statements
  bool started_ = false;      // past a byte-order mark at the start, if any
  bool stopped_ = false;
  ImportLines lines_;
};

// The lines of a whole input, as the reader takes them.
ImportLines readImportLines(std::string_view utf8);

// ---------------------------------------------------------------------------
// Commands

struct CommandResult {
  int status = 0;   // 0 done, 1 refused or damaged (see the messages)
  std::string out;  // for standard output
  std::string err;  // for standard error, each line ending in a newline
  // The name has no statement file, so nothing was there to show or change
  // (`out` says so where there is anything to say). The command line makes
  // that a failure of its own, naming where it looked.
  bool noStatementFile = false;
};

// Every statement stored under the name, one a line: its record number, a
// tab and its text in UTF-8 (the code page as the screen shows it). No
// file: nothing, status 0, noStatementFile. Damaged records are named on standard error
// (status 1); the whole ones are still listed.
CommandResult listStatements(const StatementStore& store);

// Where a command that shows the records puts its standard output as it is
// made, a block at a time, instead of in CommandResult::out: the file is
// then read a block at a time and never held whole, nor is the output.
using OutputSink = std::function<void(std::string_view block)>;
CommandResult listStatements(const StatementStore& store, const OutputSink& sink);

// The statements alone, one a line, in UTF-8, each record's whole text as
// stored: the form importStatements reads.
CommandResult exportStatements(const StatementStore& store);
CommandResult exportStatements(const StatementStore& store, const OutputSink& sink);

// Every non-empty line of `input` (UTF-8) becomes one statement after the
// ones stored. Nothing at all is stored when a line is refused or the
// import would pass 32700 records (status 1).
CommandResult importStatements(const StatementStore& store, std::string_view input);
// The same for lines an ImportReader has read.
CommandResult importStatements(const StatementStore& store, const ImportLines& lines);

// Without `record`: deletes the statement file and says how many statements
// it held. With it: removes statement `record` and moves the later ones up.
CommandResult forgetStatements(const StatementStore& store, std::optional<int> record);

// Reads every record: whole (status 0), or which records are damaged and how
// (status 1).
CommandResult checkStatements(const StatementStore& store);

// Keeps every whole record, drops the damaged ones, and keeps the damaged
// original beside the file as NAME.damaged (or NAME.damaged.2, ...; never
// overwritten, never deleted). A whole file is left as it is.
CommandResult repairStatements(const StatementStore& store);

// The name beside the statement file `fileName` under which repair keeps a
// damaged original (the `copy`-th such name, from 1): with lower-case
// letters, which no user name has, as temporaryName's.
std::string damagedCopyName(const std::string& fileName, int copy);

}  // namespace memory
