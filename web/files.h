// The statement files of the page: the guard that the web entry hands the
// store, so that nothing below the entry knows where a browser keeps them.
#pragma once

#include <memory>

#include "memory/statement_store.h"

namespace web {

// Stored in the browser's IndexedDB, one entry per name, and brought into
// the current directory for one store operation at a time under an
// exclusive Web Lock named by the name, written back before the lock is let
// go.
std::unique_ptr<memory::FileGuard> openWebFiles();

}  // namespace web
