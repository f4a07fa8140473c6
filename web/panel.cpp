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
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "chat/names.h"
#include "console/codepage.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"

// The page's side of the panel's guard, in web/host.js.
extern "C" {
void brintle_host_panel_acquire(const char* path);
void brintle_host_panel_keep(const char* path);
void brintle_host_panel_release(const char* path);
}

namespace {

// Where the panel's commands find the file of a name, for one command.
constexpr const char* kPanelDirectory = "/panel";
// Where an uploaded file is checked before it is taken.
constexpr const char* kUploadDirectory = "/upload";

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
  ::mkdir(directory, 0700);  // made on first use
  return std::string(directory) + '/' + fileName;
}

class PanelFiles final : public memory::FileGuard {
 public:
  Outcome acquire(const std::string& fileName) override {
    brintle_host_panel_acquire(pathIn(kPanelDirectory, fileName).c_str());
    return Outcome::done;
  }
  Outcome keep(const std::string& fileName) override {
    brintle_host_panel_keep(pathIn(kPanelDirectory, fileName).c_str());
    return Outcome::done;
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

// `--check` of an uploaded file, which the page has put under its name in
// the upload directory: whole (status 0) or its damaged records (status 1).
extern "C" EMSCRIPTEN_KEEPALIVE char* brintle_web_check(const char* fileName) {
  return handOver(memory::checkStatements({fileName, kUploadDirectory, nullptr}));
}

// A name typed in the panel (UTF-8), checked as the name question checks
// it: the statement file's name (UTF-8, as the store names it), or "!" and
// the refusal.
extern "C" EMSCRIPTEN_KEEPALIVE char* brintle_web_name(const char* utf8) {
  const chat::NameCheck check = chat::checkUtf8Name(utf8);
  if (!check.accepted) return handOver("!" + console::toUtf8(check.refusal));
  return handOver(check.fileName);
}
