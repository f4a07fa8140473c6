// What a call of the platform gives back: its result, or why the system
// refused. No call of the platform throws; the layers above turn an Error
// into their own failures (memory/ into StoreError, in one function).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform {

// What was being done when the system refused: the same error number means
// different things to the user at different steps.
enum class Step { Open, Lock, Read, Write, Sync };

// A refusal that no error number says on its own.
enum class Refusal {
  None,                  // the error number says it
  NotRegular,            // a link, a directory, a FIFO, a device or a socket under the name
  KeepsChanging,         // the name changed between every look and open
  HeldByAnotherRun,      // a lock's wait ran out; the holder is another run of the program
  HeldByAnotherProgram,  // a lock's wait ran out; the holder is another program
  NotUtf8,               // a name the system cannot be given
  Fifo,                  // a FIFO, where only a regular file or a new one may be
  Device,                // a device, likewise
  Socket,                // a socket, likewise
  DanglingLink,          // a symbolic link to a file that does not exist
  NotLookedAt,           // an open file whose status cannot be had
  NoHome,                // no home directory (or application data folder) for the user
  NotDirectory,          // a directory was wanted and something else is there
};

struct Error {
  int number = 0;  // the errno number (on Windows, the system's code mapped to one)
  Step step = Step::Open;
  // What was being done, where the step's own words say too little
  // ("creating it"); a string literal, or nothing.
  const char* doing = nullptr;
  Refusal refusal = Refusal::None;
  // The system's own code where it has one beside the error number
  // (Windows' GetLastError), so that a sharing violation, a lock and a
  // directory stay apart; 0 where there is none.
  unsigned long systemCode = 0;
};

// A value, or the Error that stopped it. value() and take() are for a
// result that is ok(), error() for one that is not.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts
  Result(Error error) : error_(error) {}         // NOLINT: so does an error

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  // The value, moved out.
  T take() { return std::move(*value_); }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_{};
};

// Done, or the Error that stopped it.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(error) {}  // NOLINT: an error converts

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  bool failed_ = false;
  Error error_{};
};

// The system's words for `error`'s number ("No such file or directory"); on
// Windows, for its own code where there is one.
std::string wordsFor(const Error& error);

}  // namespace platform
