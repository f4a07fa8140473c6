// Files under a name on Windows, with the guarantees of posix/files.cpp: names are UTF-8 and opened
// as wide names; only a regular disk file is opened, never through a reparse point (a symbolic link
// or a junction); locks are LockFileEx's with the same wait; every write is flushed to the disk; a
// replacement is put in place by the best way the system has (rewrite_tiers.h), with write-through.
// A descriptor is the C runtime's number for the Windows handle, so the callers work as they do on
// POSIX systems, and Windows' error codes become the same error numbers, the code kept beside.
#include "platform/files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/shared/new_file.h"
#include "platform/windows/errors.h"
#include "platform/windows/file_kind.h"
#include "platform/windows/rewrite_tiers.h"

namespace platform {
namespace {

// How often a name is looked at again when what it names changes between
// two looks (a file made, removed or replaced by another program meanwhile).
constexpr int kOpenAttempts = 50;

using windows::errorOf;
using windows::wide;

// The last error of the system, at `step`.
Error lastError(Step step, const char* doing = nullptr) {
  return errorOf(::GetLastError(), step, doing);
}

// Where a positional read or write begins.
OVERLAPPED at(std::int64_t offset, std::size_t done) {
  const unsigned long long position = static_cast<unsigned long long>(offset) + done;
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(position);
  where.OffsetHigh = static_cast<DWORD>(position >> 32);
  return where;
}

// At most this much is read or written by one call, which counts in DWORDs.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Every program may read, write, rename and remove the file while this one
// has it open, as on POSIX systems: the locks, not the sharing, keep runs of
// the program apart, and a memory command can rename a new file over it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens what is under `name` itself, never what a reparse point leads to.
HANDLE openName(const std::wstring& name, DWORD access, DWORD disposition) {
  return ::CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A handle of our own until it becomes a descriptor.
struct OwnedHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : handle(h) {}
  ~OwnedHandle() {
    if (valid()) ::CloseHandle(handle);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  HANDLE release() {
    HANDLE h = handle;
    handle = INVALID_HANDLE_VALUE;
    return h;
  }
};

// The identity of an open file: its volume and its index there.
struct HandleIdentity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const HandleIdentity&) const = default;
};

// What an open handle is: a regular disk file (no directory, no reparse
// point, no device, pipe or console) with its identity and size, or not.
struct Opened {
  bool regular = false;
  HandleIdentity identity;
  long long size = 0;
};

Opened lookAt(HANDLE handle) {
  Opened opened;
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) return opened;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return opened;
  if (!windows::isRegularDiskFile(type, info.dwFileAttributes)) return opened;
  opened.regular = true;
  opened.identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  opened.size = (static_cast<long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return opened;
}

// The handle as a descriptor of the C runtime, which owns it from then on.
Result<Descriptor> descriptorOf(OwnedHandle& handle, bool writable) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.handle),
                                   (writable ? _O_RDWR : _O_RDONLY) | _O_BINARY);
  if (fd < 0) return Error{EMFILE, Step::Open};
  handle.release();
  return Descriptor(fd);
}

// Whether the name `path` still names the file of `identity`.
bool stillNamed(const std::string& path, const HandleIdentity& identity, long long* size) {
  // Opened for no access at all: only its identity is read.
  OwnedHandle named(openName(wide(path), 0, OPEN_EXISTING));
  if (!named.valid()) return false;
  const Opened now = lookAt(named.handle);
  if (!now.regular || !(now.identity == identity)) return false;
  if (size != nullptr) *size = now.size;
  return true;
}

// A run of the program locks the file's bytes from 0 up to, not including,
// the mark: the last byte offset a lock can name. It locks the mark as well,
// so that a run whose wait for the lock runs out can tell whether the holder
// is another run of the program (the mark is held) or another program,
// which locks what it locks of the file, never that byte alone.
constexpr DWORD kRangeLow = MAXDWORD - 1;  // with kRangeHigh: 2^64 - 2 bytes
constexpr DWORD kRangeHigh = MAXDWORD;
constexpr DWORD kMarkLow = MAXDWORD - 1;  // the byte at offset 2^64 - 2
constexpr DWORD kMarkHigh = MAXDWORD;

DWORD lockFlags(Lock lock) {
  return LOCKFILE_FAIL_IMMEDIATELY | (lock == Lock::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
}

bool lockMark(HANDLE handle, Lock lock) {
  OVERLAPPED mark{};
  mark.Offset = kMarkLow;
  mark.OffsetHigh = kMarkHigh;
  return ::LockFileEx(handle, lockFlags(lock), 0, 1, 0, &mark) != 0;
}

void unlockMark(HANDLE handle) {
  OVERLAPPED mark{};
  mark.Offset = kMarkLow;
  mark.OffsetHigh = kMarkHigh;
  ::UnlockFileEx(handle, 0, 1, 0, &mark);
}

bool lockWhole(HANDLE handle, Lock lock) {
  OVERLAPPED from{};
  if (!::LockFileEx(handle, lockFlags(lock), 0, kRangeLow, kRangeHigh, &from)) return false;
  // The program's own mark, which nobody but a run holding the range tries
  // to take: it is free, as the range was.
  lockMark(handle, lock);
  return true;
}

// Whether a run of the program holds the mark of the file of `handle`: a
// lock of it that fails says so; one that succeeds is let go at once.
bool heldByARun(HANDLE handle) {
  if (!lockMark(handle, Lock::Exclusive)) return true;
  unlockMark(handle);
  return false;
}

// The last component of `path`.
std::wstring lastComponentOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The name the folder holds for what `path` names: its own name, where the
// path reached it through a short (8.3) name or in another case. Empty
// where nothing answers.
std::wstring heldNameOf(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return {};
  ::FindClose(search);
  return found.cFileName;
}

// The name the folder holds for the open file `handle`, by its final path.
std::wstring heldNameOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return lastComponentOf(path);
    }
    path.resize(length + 1);
  }
}

// Whether `held`, the name the file system holds, is byte for byte the last
// component of the `path` asked for. Where the system cannot say, the name
// is taken as asked.
bool holdsExactly(const std::wstring& path, const std::wstring& held) {
  return held.empty() || held == lastComponentOf(path);
}

// Reserved device names, which name a device in every folder with or
// without an extension.
bool isDeviceName(std::string_view name) {
  const std::size_t dot = name.find('.');
  std::string stem(name.substr(0, dot));
  // Blanks before the extension do not make the name another one.
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return true;
  }
  if (stem.size() >= 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
    const std::string_view number = std::string_view(stem).substr(3);
    // 1 to 9, and the superscript digits that Windows counts as well.
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Rewrites

using windows::RewriteTier;

constinit std::atomic<RewriteTier> forcedTier{RewriteTier::Best};

// The suffixes of a rewrite's new file and of the name a two-step rewrite
// sets the old file aside under.
constexpr const char* kNewSuffix = ".brintle-new";
constexpr const char* kAsideSuffix = ".brintle-old";
// How long a run that finds a rewrite's new file and no file under the name
// waits for the name's file to come back: the moment between the two
// renames of a ReplaceFileW.
constexpr auto kReplacingSettles = std::chrono::seconds(1);

// Removes the file set aside under `aside`. Another run may hold it open
// (it opened the name before the rewrite and waits for its lock), and then
// Windows keeps the name until that run lets go: renamed to a name of its
// own first, it frees NAME.brintle-old for the next rewrite at once.
void removeAside(const std::wstring& aside) {
  const std::wstring gone = aside + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(::GetTickCount64());
  if (::MoveFileExW(aside.c_str(), gone.c_str(), MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(gone.c_str());
  } else {
    ::DeleteFileW(aside.c_str());
  }
}

// FileRenameInfoEx and its flags, which Debian's mingw-w64 headers do not
// declare for the Windows this program builds for.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// The absolute form of `path` (ReplaceFileW refuses relative names under
// wine); the name itself where it has none.
std::wstring absolute(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// Renames `source` over `target` in one call that replaces it even while it
// is open, where the file system has POSIX semantics.
bool renameByHandle(const std::wstring& source, const std::wstring& target) {
  OwnedHandle handle(::CreateFileW(source.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return false;
  const std::wstring name = L"\\\\?\\" + absolute(target);
  const std::size_t size =
      offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t);
  std::vector<std::max_align_t> buffer((size + sizeof(std::max_align_t) - 1) /
                                       sizeof(std::max_align_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The Ex form reads a DWORD of flags where the older one has a BOOLEAN.
  const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(info, &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  return ::SetFileInformationByHandle(handle.handle, kFileRenameInfoEx, info,
                                      static_cast<DWORD>(size)) != 0;
}

bool replaceFile(const std::wstring& source, const std::wstring& target) {
  return ::ReplaceFileW(absolute(target).c_str(), absolute(source).c_str(), nullptr,
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
}

// The two steps. Whatever was aside already (a copy that an earlier
// rewrite could not remove, the name's own file being whole) gives way.
Result<void> replaceInTwoSteps(const std::wstring& source, const std::wstring& target,
                               const std::wstring& aside, bool cutOff) {
  removeAside(aside);
  if (!::MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return lastError(Step::Write);
  }
  if (cutOff) return Error{EINTR, Step::Write};
  if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const Error error = lastError(Step::Write);
    // The old file back under its name: nothing is lost.
    ::MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    return error;
  }
  removeAside(aside);
  return {};
}

// Waits, up to `deadline`, for the exclusive lock on the open `handle`.
bool lockBy(HANDLE handle, std::chrono::steady_clock::time_point deadline) {
  while (!lockWhole(handle, Lock::Exclusive)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Before the name `path` is opened: where it has no file, a rewrite may be
// putting its new file (NAME.brintle-new) in place by a ReplaceFileW that
// moves the old file away first (wine's does), or one was cut off between
// its two steps, leaving the old file aside and nothing under the name.
// The first is waited for, a moment; the second is put back, under the
// lock of the file set aside (the run that set it aside may still be
// between its steps), and only while the name still has no file. A new
// file that stays without the name's is a rewrite's that was cut off
// before its rename, with the name's file removed since: it is left alone.
void settleUnfinishedRewrite(const std::string& path, int waitSeconds) {
  const std::wstring name = wide(path);
  const auto missing = [&name] {
    return ::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES &&
           ::GetLastError() == ERROR_FILE_NOT_FOUND;
  };
  if (!missing()) return;
  const auto now = std::chrono::steady_clock::now();
  const std::string asidePath = path + kAsideSuffix;
  OwnedHandle aside(openName(wide(asidePath), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
  if (!aside.valid()) {
    if (kindOf(path + kNewSuffix) != Kind::Regular) return;
    const auto deadline = now + kReplacingSettles;
    while (missing() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return;
  }
  const Opened opened = lookAt(aside.handle);
  if (!opened.regular || !lockBy(aside.handle, now + std::chrono::seconds(waitSeconds))) return;
  if (!missing() || !stillNamed(asidePath, opened.identity, nullptr)) return;
  // Never over a file that another run has made under the name meanwhile.
  ::MoveFileExW(wide(asidePath).c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH);
}

}  // namespace

void windows::forceRewriteTier(RewriteTier tier) { forcedTier = tier; }

bool windows::isRegularDiskFile(unsigned long fileType, unsigned long attributes) {
  return fileType == FILE_TYPE_DISK &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// ---------------------------------------------------------------------------
// Descriptors

void Descriptor::reset() {
  if (fd_ >= 0) {
    // The lock goes with the handle, but Windows may let go of it only some
    // time after the close: let go of it now, so that another run waits for
    // no more than this one's use of the file.
    OVERLAPPED from{};
    ::UnlockFileEx(handleOf(fd_), 0, kRangeLow, kRangeHigh, &from);
    unlockMark(handleOf(fd_));
    ::_close(fd_);
  }
  fd_ = -1;
}

// ---------------------------------------------------------------------------
// Names and opening

std::string pathOf(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '\\' || directory.back() == '/') return directory + name;
  return directory + "\\" + name;
}

Kind kindOf(const std::string& path) {
  const std::wstring name = wide(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Kind::None : Kind::Other;
  }
  if ((attributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return Kind::Other;
  }
  // Another name's file, found through its short name or a letter the file
  // system folds to another case, is not this name's.
  if (!holdsExactly(name, heldNameOf(name))) return Kind::Other;
  return Kind::Regular;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  // Opened for no access at all, the name itself: only its identity is read.
  OwnedHandle named(openName(wide(path), 0, OPEN_EXISTING));
  if (!named.valid()) return std::nullopt;
  const Opened opened = lookAt(named.handle);
  if (!opened.regular) return std::nullopt;
  return FileIdentity{
      opened.identity.volume,
      (static_cast<std::uint64_t>(opened.identity.high) << 32) | opened.identity.low};
}

Result<Descriptor> openRegular(const std::string& path, Access access, Missing missing,
                               int waitSeconds) {
  const std::wstring name = wide(path);
  if (name.empty()) return Error{0, Step::Open, nullptr, Refusal::NotUtf8};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  for (int attempt = 0; attempt < kOpenAttempts;) {
    bool writable = true;
    OwnedHandle handle(openName(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    DWORD code = handle.valid() ? ERROR_SUCCESS : ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) {
      if (missing == Missing::Absent) return Descriptor();
      // A new file takes the folder's permissions: %APPDATA% and the
      // user's own folders are the user's alone.
      handle.handle = openName(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
      code = handle.valid() ? ERROR_SUCCESS : ::GetLastError();
      if (code == ERROR_FILE_EXISTS) {  // made by another run meanwhile: look again
        ++attempt;
        continue;
      }
      if (code != ERROR_SUCCESS) return errorOf(code, Step::Open, "creating it");
    } else if (code == ERROR_ACCESS_DENIED) {
      // A directory refuses to be opened as a file; a link or a junction is
      // opened itself and refused below.
      const DWORD attributes = ::GetFileAttributesW(name.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Error{0, Step::Open, nullptr, Refusal::NotRegular, code};
      }
      if (access == Access::ReadOrReadOnly) {
        // For counting and reading, a file that may not be written is read.
        writable = false;
        handle.handle = openName(name, GENERIC_READ, OPEN_EXISTING);
        code = handle.valid() ? ERROR_SUCCESS : ::GetLastError();
      }
    }
    if (code == ERROR_SHARING_VIOLATION && std::chrono::steady_clock::now() < deadline) {
      // Another program has it open and shares it with nobody: it is held
      // as a lock would hold it, and waited for as long.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (code == ERROR_SHARING_VIOLATION) {
      Error held = errorOf(code, Step::Open);
      held.refusal = Refusal::HeldByAnotherProgram;
      return held;
    }
    if (code != ERROR_SUCCESS) return errorOf(code, Step::Open);
    // A link, a junction, a directory or a device is no statement file, and
    // is never read or written as one; nor is another name's file, reached
    // through its short name or in another case.
    const Opened opened = lookAt(handle.handle);
    if (!opened.regular || !holdsExactly(name, heldNameOf(handle.handle))) {
      return Error{0, Step::Open, nullptr, Refusal::NotRegular};
    }
    return descriptorOf(handle, writable);
  }
  // The name changes faster than it can be opened: something is at work on
  // it that is not this program.
  return Error{0, Step::Open, nullptr, Refusal::KeepsChanging};
}

Result<void> lock(int fd, Lock lock, int waitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  const HANDLE handle = handleOf(fd);
  for (;;) {
    if (lockWhole(handle, lock)) return {};
    const DWORD code = ::GetLastError();
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
      // A file system without locks: work as the program did before it
      // locked at all, rather than refusing every run.
      return {};
    }
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      return errorOf(code, Step::Lock);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Error{EWOULDBLOCK, Step::Lock, nullptr,
                   heldByARun(handle) ? Refusal::HeldByAnotherRun : Refusal::HeldByAnotherProgram,
                   code};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Result<Descriptor> openLocked(const std::string& path, Access access, Missing missing,
                              Lock operation, int waitSeconds, std::int64_t* lockedSize) {
  settleUnfinishedRewrite(path, waitSeconds);
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    Result<Descriptor> open = openRegular(path, access, missing, waitSeconds);
    if (!open || !open.value().valid()) return open;
    Descriptor fd = open.take();
    if (Result<void> locked = lock(fd.get(), operation, waitSeconds); !locked) {
      return locked.error();
    }
    // While this waited for the lock, a memory command may have put a new
    // file in the old one's place or removed it: the old one is no longer
    // the name's, so nothing is read from it or added to it.
    const Opened opened = lookAt(handleOf(fd.get()));
    long long size = 0;
    if (!opened.regular || !stillNamed(path, opened.identity, &size)) continue;
    if (lockedSize != nullptr) *lockedSize = size;
    return fd;
  }
  return Error{0, Step::Open, nullptr, Refusal::KeepsChanging};
}

// ---------------------------------------------------------------------------
// Reading and writing

Result<std::size_t> readAt(int fd, unsigned char* buffer, std::size_t count, std::int64_t offset,
                           std::int64_t knownSize) {
  const HANDLE handle = handleOf(fd);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED where = at(offset, done);
    const DWORD want = static_cast<DWORD>(std::min(count - done, kMostPerCall));
    DWORD got = 0;
    if (!::ReadFile(handle, buffer + done, want, &got, &where)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      return errorOf(code, Step::Read);
    }
    if (got == 0) break;
    done += got;
    if (knownSize >= 0 && done < count && offset + static_cast<std::int64_t>(done) >= knownSize) {
      break;
    }
  }
  return done;
}

Result<void> writeAt(int fd, const unsigned char* bytes, std::size_t count, std::int64_t offset) {
  const HANDLE handle = handleOf(fd);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED where = at(offset, done);
    const DWORD want = static_cast<DWORD>(std::min(count - done, kMostPerCall));
    DWORD put = 0;
    if (!::WriteFile(handle, bytes + done, want, &put, &where)) return lastError(Step::Write);
    if (put == 0) return Error{ENOSPC, Step::Write};
    done += put;
  }
  return {};
}

Result<void> writeAll(int fd, std::string_view bytes) {
  // Through the C runtime, which knows what the descriptor is (a console,
  // a pipe or a file) and where it writes.
  while (!bytes.empty()) {
    const unsigned most = static_cast<unsigned>(std::min(bytes.size(), kMostPerCall));
    const int n = ::_write(fd, bytes.data(), most);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{errno, Step::Write};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> sync(int fd) {
  if (!::FlushFileBuffers(handleOf(fd))) return lastError(Step::Sync);
  return {};
}

Result<std::int64_t> sizeOf(int fd) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handleOf(fd), &size)) return lastError(Step::Read);
  return static_cast<std::int64_t>(size.QuadPart);
}

Result<void> truncate(int fd, std::int64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end)) {
    return lastError(Step::Write);
  }
  return {};
}

// Windows keeps no permission bits: a new file takes its folder's.
Result<Ownership> ownershipOf(int) { return Ownership{}; }

// Names are made durable by the write-through renames and the flushed files
// themselves: a folder cannot be flushed on Windows.
void syncDirectoryOf(const std::string&) {}

// ---------------------------------------------------------------------------
// Whole files and names

bool systemTakesName(std::string_view name) {
  if (name.empty()) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (char c : name) {
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) return false;
  }
  return !isDeviceName(name);
}

Result<void> writeNewFile(const std::string& path,
                          const std::function<void(const BlockSink& write)>& produce,
                          const Ownership&) {
  const std::wstring name = wide(path);
  OwnedHandle handle(openName(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW));
  if (!handle.valid()) return lastError(Step::Open);
  Result<Descriptor> opened = descriptorOf(handle, true);
  if (!opened) return opened.error();
  Descriptor fd = opened.take();
  Result<void> written;
  try {
    written = writeBlocks(fd.get(), produce);
  } catch (...) {
    fd.reset();
    ::DeleteFileW(name.c_str());
    throw;
  }
  if (written) written = sync(fd.get());
  fd.reset();
  if (!written) ::DeleteFileW(name.c_str());
  return written;
}

Result<void> replace(const std::string& from, const std::string& to) {
  const std::wstring source = wide(from);
  const std::wstring target = wide(to);
  const RewriteTier only = forcedTier;
  const auto tried = [only](RewriteTier tier) { return only == RewriteTier::Best || only == tier; };
  if (tried(RewriteTier::RenameByHandle) && renameByHandle(source, target)) return {};
  if (tried(RewriteTier::ReplaceFile) && replaceFile(source, target)) return {};
  if (tried(RewriteTier::MoveFile)) {
    if (::MoveFileExW(source.c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) {
      return errorOf(code, Step::Write);
    }
  }
  if (only == RewriteTier::TwoStepsCutOffBetween) {
    return replaceInTwoSteps(source, target, wide(to + kAsideSuffix), true);
  }
  if (!tried(RewriteTier::TwoSteps)) return errorOf(ERROR_NOT_SUPPORTED, Step::Write);
  // The old file is open (this run holds its lock), and this system
  // replaces no open file: an open file can be renamed, though.
  return replaceInTwoSteps(source, target, wide(to + kAsideSuffix), false);
}

Result<void> renameNoReplace(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return lastError(Step::Write);
  }
  return {};
}

Result<void> remove(const std::string& path) {
  if (!::DeleteFileW(wide(path).c_str())) return lastError(Step::Write);
  return {};
}

}  // namespace platform
