/*
 * Opens the transcript file first, then checks the identity of that open file against the
 * statement files, and returns either its descriptor or a refusal line.
 */
#include "app/run_log.h"

#include <utility>

#include "chat/names.h"
#include "devices/shared/transcript.h"

namespace app {

RunLog openRunLog(const std::string& path, const std::string& directory) {
  RunLog log;
  devices::TranscriptFile file = devices::openTranscriptFile(path);
  if (!file.fd.valid()) {
    log.refusal = "brintle: " + file.failure + "\n";
    return log;
  }
  // A file just made skips the directory search; the empty name means no match.
  if (const std::string statementFile =
          file.made ? std::string() : chat::statementFileThatIs(directory, file.identity);
      !statementFile.empty()) {
    log.refusal = "brintle: the log file '" + path + "' is the statement file " + statementFile +
                  "; a statement file cannot be the log\n";
    return log;  // the file closes with `file`
  }
  // Moving the descriptor out keeps the log open after `file` is destroyed.
  log.fd = std::move(file.fd);
  log.identity = file.identity;
  return log;
}

}  // namespace app
