// What the page's memory panel asks of the program: the memory commands of
// the desktop program on the files stored in the browser, and whether a
// typed name may be used. Each answer is a new C string the page frees.
//
// The page holds the name's Web Lock and has read the stored file before it
// calls a command; the command runs inside the panel's file guard, as every
// operation of the conversation runs inside its own: the guard puts the
// stored file in the panel's directory, hands the file as the command left
// it back to the page (which stores it before it lets go of the lock), and
// takes the copy away again.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/names.h"
#include "console/codepage.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"
#include "platform/directories.h"

// The page's side of the panel's guard, in web/host.js.
extern "C" {
void brintle_host_panel_acquire(const char* path);
void brintle_host_panel_keep(const char* path);
void brintle_host_panel_release(const char* path);
}

namespace {

// Where the panel's commands find the file of a name, for one command.
constexpr const char* kPanelDirectory = "/panel";

char* handOver(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A command's answer for the page: its status, its output and its errors,
// split by unit separators.
char* handOver(const memory::CommandResult& result) {
  return handOver(std::to_string(result.status) + '\x1f' + result.out + '\x1f' + result.err);
}

std::string pathIn(const char* directory, const std::string& fileName) {
  (void)platform::makeDirectories(directory);  // made on first use
  return std::string(directory) + '/' + fileName;
}

class PanelFiles final : public memory::FileGuard {
 public:
  Outcome acquire(const std::string& fileName) override {
    brintle_host_panel_acquire(pathIn(kPanelDirectory, fileName).c_str());
    return Outcome::Done;
  }
  Outcome keep(const std::string& fileName) override {
    brintle_host_panel_keep(pathIn(kPanelDirectory, fileName).c_str());
    return Outcome::Done;
  }
  void release(const std::string& fileName) override {
    brintle_host_panel_release(pathIn(kPanelDirectory, fileName).c_str());
  }
};

}  // namespace

// `--list NAME` (command "list") or `--forget NAME` ("forget") on the
// stored file `fileName`, a name the panel shows or brintle_web_name gave.
extern "C" EMSCRIPTEN_KEEPALIVE char* brintle_web_memory(const char* command,
                                                         const char* fileName) {
  PanelFiles guard;
  memory::StatementStore store{fileName, kPanelDirectory, &guard};
  std::string_view which = command;
  if (which == "list") return handOver(memory::listStatements(store));
  if (which == "forget") return handOver(memory::forgetStatements(store, std::nullopt));
  return handOver(memory::CommandResult{2, {}, "no such command\n"});
}

// What the `size` bytes at `bytes` (a file the user chose) are, for the
// page to say in its own words: "whole" or "damaged" (a statement file, all
// its records whole or some damaged), or "none": not a statement file at
// all, since not one whole record has a possible length field. A file of no
// bytes is a whole, empty statement file. After the kind: the number of
// whole records, of damaged ones, and the damaged records' numbers, split
// by unit separators.
extern "C" EMSCRIPTEN_KEEPALIVE char* brintle_web_survey(const unsigned char* bytes,
                                                         std::size_t size) {
  const memory::FileSurvey survey =
      memory::surveyStatementFile({reinterpret_cast<const char*>(bytes), size});
  const char* kind = survey.whole() ? "whole" : "damaged";
  if (size > 0 && survey.records.empty()) kind = "none";
  std::string numbers;
  for (const memory::DamagedRecord& damaged : survey.damaged) {
    numbers += (numbers.empty() ? "" : " ") + std::to_string(damaged.number);
  }
  return handOver(std::string(kind) + '\x1f' + std::to_string(survey.records.size()) + '\x1f' +
                  std::to_string(survey.damaged.size()) + '\x1f' + numbers);
}

// What `--repair` keeps of the file in the `size` bytes at `bytes`: its
// whole records, one after the other, written over those bytes (never
// more of them); returns the new size.
extern "C" EMSCRIPTEN_KEEPALIVE std::size_t brintle_web_whole(unsigned char* bytes,
                                                              std::size_t size) {
  const memory::FileSurvey survey =
      memory::surveyStatementFile({reinterpret_cast<const char*>(bytes), size});
  std::vector<std::string> texts;
  for (const memory::StoredRecord& record : survey.records) texts.push_back(record.text);
  const std::string whole = memory::statementFileBytes(texts);
  std::memcpy(bytes, whole.data(), whole.size());
  return whole.size();
}

// A name typed in the panel (UTF-8), checked as the name question checks
// it: the statement file's name (UTF-8, as the store names it), or "!" and
// the refusal.
extern "C" EMSCRIPTEN_KEEPALIVE char* brintle_web_name(const char* utf8) {
  const chat::NameCheck check = chat::checkUtf8Name(utf8);
  if (!check.accepted) return handOver("!" + console::toUtf8(check.refusal));
  return handOver(check.fileName);
}
