// The platform's files as the store and the memory commands use them: where
// the platform gives an Error, these throw StoreError, made from it in one
// place (storeErrorOf), with the message the user is shown and the reason
// standard error gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "memory/statement_store.h"
#include "platform/error.h"
#include "platform/files.h"

namespace memory::file {

using platform::Access;
using platform::Descriptor;
using platform::Kind;
using platform::Lock;
using platform::Missing;
using platform::Ownership;
using platform::Step;

using platform::identityOf;
using platform::kindOf;
using platform::pathOf;
using platform::syncDirectoryOf;
using platform::systemTakesName;

// The message the user is shown for the error number `error` at `step`.
const char* messageFor(int error, Step step);

// The reason a failure gives on standard error: the system's words for
// `error` and what was being done, `doing` or else the step's own words
// ("Permission denied (opening for writing)"); for a lock still held by
// another run when the wait is over, "held by another run of brintle".
std::string reasonFor(int error, Step step, const char* doing = nullptr);

// The store's failure for the platform's `error`: the one place where the
// system's refusals become what the user is shown.
StoreError storeErrorOf(const platform::Error& error);

// Throws storeErrorOf(error).
[[noreturn]] void fail(const platform::Error& error);

// Throws storeErrorOf(error) as if it had failed at `step`: where the caller
// knows better what the step meant to the user.
[[noreturn]] void fail(platform::Error error, Step step);

// The value of `result`, or its Error thrown as StoreError.
template <typename T>
T valueOf(platform::Result<T> result) {
  if (!result) fail(result.error());
  return result.take();
}

// The platform's operations that the store's callers cannot go on without:
// each gives its value, or throws.
inline Descriptor openLocked(const std::string& path, Access access, Missing missing, Lock lock,
                             std::int64_t* lockedSize = nullptr) {
  return valueOf(platform::openLocked(path, access, missing, lock, kLockWaitSeconds, lockedSize));
}
inline std::size_t readAt(int fd, unsigned char* buffer, std::size_t count, std::int64_t offset,
                          std::int64_t knownSize = -1) {
  return valueOf(platform::readAt(fd, buffer, count, offset, knownSize));
}
inline std::int64_t sizeOf(int fd) { return valueOf(platform::sizeOf(fd)); }
inline Ownership ownershipOf(int fd) { return valueOf(platform::ownershipOf(fd)); }

}  // namespace memory::file
