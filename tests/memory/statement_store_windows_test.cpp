// The statement file on Windows, on real files in a fresh temporary folder:
// the names the file system cannot hold, names as wide names, only regular
// disk files, the lock against a second process with its wait, and rewrites
// under the lock that leave no other name's file touched.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "memory/memory_commands.h"
#include "memory/statement_store.h"
#include "platform/files.h"
#include "platform/windows/file_kind.h"
#include "support/rig.h"
#include "support/statement_file.h"

namespace {

namespace fs = std::filesystem;
using memory::StatementStore;
using testing_support::fileBytes;
using testing_support::statementFileBytes;

// The message of the StoreError that `operation` throws, or "" for none.
template <typename Operation>
std::string refusalOf(Operation operation) {
  // Only a StoreError becomes text. Any other exception passes through and fails the calling test.
  // An operation that throws nothing gives "", so comparing the result with an expected message
  // also proves that something was thrown.
  try {
    operation();
  } catch (const memory::StoreError& error) {
    return error.what();
  }
  return "";
}

// On Windows a path built from a plain std::string is read in the active code page. Going through
// char8_t makes fs::path decode the bytes as UTF-8 whatever that code page is.
fs::path utf8Path(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

// ---------------------------------------------------------------------------
// Names

TEST(WindowsNames, NamesTheFileSystemCannotHoldAsTypedAreRefused) {
  // The refused device names cover any letter case, an extension after the name and a blank before
  // that extension. The usable ones sit just beyond the rule: COM1 and COM9 are refused while COM,
  // COM0 and COM10 pass, and CON is refused while CONSOLE passes.
  const struct {
    const char* name;
    bool usable;
  } cases[] = {
      {"CON", false},        {"con", false},        {"Con.txt", false},  {"CON .TXT", false},
      {"PRN", false},        {"AUX", false},        {"NUL", false},      {"NUL.DAT", false},
      {"COM1", false},       {"COM9", false},       {"COM1.X", false},   {"LPT1", false},
      {"LPT9.LOG", false},   {"CONIN$", false},     {"CONOUT$", false},  {"COM\xC2\xB9", false},
      {"SAM.", false},       {"SAM ", false},       {"A:B", false},      {"A<B", false},
      {"A>B", false},        {"A\"B", false},       {"A\\B", false},     {"A|B", false},
      {"A?B", false},        {"A*B", false},        {"SAM", true},       {"CONSOLE", true},
      {"COM", true},         {"COM0", true},        {"COM10", true},     {"LPT", true},
      {"NULL", true},        {"AUXI", true},        {"SAM.TXT", true},   {".SAM", true},
      {"\xC3\x89LO\xC3\x8F", true},  // ÉLOÏ
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memory::isPlainFileName(c.name), c.usable) << c.name;
  }
}

TEST(WindowsNames, AReservedNameNeverOpensTheDevice) {
  testing_support::TempDir dir;
  StatementStore store{"NUL", ""};
  // Windows opens NUL gladly and discards what is written to it, so without a refusal this append
  // would seem to succeed while storing nothing.
  EXPECT_EQ(refusalOf([&] { memory::appendStatement(store, "HELLO"); }),
            memory::kAccessError);
}

TEST(WindowsNames, ANameIsTheFilesWideNameAndReadsBackAsStored) {
  testing_support::TempDir dir;
  // The hex escapes end where they should because L is no hex digit. A letter from A to F straight
  // after one would be taken into the escape.
  const std::string name = "\xC3\x89LO\xC3\x8F";  // ÉLOÏ, in UTF-8 as the store gets it
  StatementStore store{name, ""};
  memory::appendStatement(store, "I LIKE CATS");
  // The file is looked up by a path the test converts itself. Had the store handed its UTF-8 bytes
  // to a narrow call under another code page, the file would lie under a different name and not be
  // found here.
  EXPECT_TRUE(fs::is_regular_file(utf8Path(name)));
  EXPECT_EQ(fileBytes(utf8Path(name)), statementFileBytes({"I LIKE CATS"}));
  EXPECT_EQ(memory::readStatement(store, 1), "I LIKE CATS");
}

// ---------------------------------------------------------------------------
// What lies under a name

TEST(WindowsFiles, OnlyARegularDiskFileIsAStatementFile) {
  using platform::windows::isRegularDiskFile;
  // The rows separate the two inputs. The refused disk rows can fail only by their attributes, and
  // the last three have plain attributes, so only their type can refuse them. Passing bare values
  // covers devices and pipes without having to create them.
  const struct {
    const char* what;
    DWORD type;
    DWORD attributes;
    bool regular;
  } cases[] = {
      {"a file", FILE_TYPE_DISK, FILE_ATTRIBUTE_NORMAL, true},
      {"an archived file", FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE, true},
      {"a read-only file", FILE_TYPE_DISK, FILE_ATTRIBUTE_READONLY, true},
      {"a symbolic link", FILE_TYPE_DISK, FILE_ATTRIBUTE_REPARSE_POINT, false},
      {"a junction", FILE_TYPE_DISK, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, false},
      {"a directory", FILE_TYPE_DISK, FILE_ATTRIBUTE_DIRECTORY, false},
      {"a device file", FILE_TYPE_DISK, FILE_ATTRIBUTE_DEVICE, false},
      {"a console or NUL", FILE_TYPE_CHAR, FILE_ATTRIBUTE_NORMAL, false},
      {"a pipe", FILE_TYPE_PIPE, FILE_ATTRIBUTE_NORMAL, false},
      {"unknown", FILE_TYPE_UNKNOWN, FILE_ATTRIBUTE_NORMAL, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isRegularDiskFile(c.type, c.attributes), c.regular) << c.what;
  }
}

TEST(WindowsFiles, ADirectoryUnderTheNameIsRefusedAndLeftAlone) {
  testing_support::TempDir dir;
  fs::create_directory("SAM");
  StatementStore store{"SAM", ""};
  EXPECT_TRUE(memory::nameHoldsOtherThanAFile(store));
  // Reading and writing are both tried, since a name that holds a directory must be refused on
  // either path.
  EXPECT_EQ(refusalOf([&] { memory::countStatements(store); }), memory::kAccessError);
  EXPECT_EQ(refusalOf([&] { memory::appendStatement(store, "HELLO"); }), memory::kAccessError);
  EXPECT_TRUE(fs::is_directory("SAM"));
}

TEST(WindowsFiles, ASymbolicLinkUnderTheNameIsNeverFollowed) {
  testing_support::TempDir dir;
  testing_support::writeFileBytes("TARGET", statementFileBytes({"KEPT"}));
  // GetFileAttributesW describes the link itself, not its target. Its failure value has all bits
  // set and would pass the reparse-point test alone, so the last comparison is needed to rule it
  // out.
  const bool made = ::CreateSymbolicLinkW(L"SAM", L"TARGET",
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
                    (::GetFileAttributesW(L"SAM") & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                    ::GetFileAttributesW(L"SAM") != INVALID_FILE_ATTRIBUTES;
  if (!made) GTEST_SKIP() << "no symbolic link can be made here (wine makes none)";
  StatementStore store{"SAM", ""};
  EXPECT_TRUE(memory::nameHoldsOtherThanAFile(store));
  EXPECT_EQ(refusalOf([&] { memory::appendStatement(store, "HELLO"); }), memory::kAccessError);
  // An append that followed the link would have added HELLO here, so the target's bytes are the
  // real proof.
  EXPECT_EQ(fileBytes("TARGET"), statementFileBytes({"KEPT"}));
}

TEST(WindowsFiles, AReadOnlyFileIsReadButNeverWritten) {
  testing_support::TempDir dir;
  const std::string stored = statementFileBytes({"ONE", "TWO"});
  testing_support::writeFileBytes("SAM", stored);
  ASSERT_TRUE(::SetFileAttributesW(L"SAM", FILE_ATTRIBUTE_READONLY));
  // The probe asks the system itself whether the attribute stops a writer. It shares reading and
  // writing, so its own share mode is no reason for a refusal.
  const HANDLE probe = ::CreateFileW(L"SAM", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The attribute is cleared before the skip because DeleteFileW refuses a read-only file, which
  // could get in the way of emptying the folder.
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    ::SetFileAttributesW(L"SAM", FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "a read-only file is written here all the same (wine run by root)";
  }
  StatementStore store{"SAM", ""};
  EXPECT_EQ(memory::countStatements(store), 3);
  EXPECT_EQ(memory::readStatement(store, 2), "TWO");
  EXPECT_EQ(refusalOf([&] { memory::appendStatement(store, "THREE"); }), memory::kAccessError);
  ::SetFileAttributesW(L"SAM", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(fileBytes("SAM"), stored);
}

TEST(WindowsFiles, AFileIsKnownByItsIdentityUnderEveryNameItHas) {
  testing_support::TempDir dir;
  // SAM and BOB hold equal bytes, so a comparison by content instead of identity would be caught
  // below.
  testing_support::writeFileBytes("SAM", statementFileBytes({"ONE"}));
  testing_support::writeFileBytes("BOB", statementFileBytes({"ONE"}));
  fs::create_directory("DIR");
  const auto sam = platform::identityOf("SAM");
  // This must be an ASSERT, as the next line dereferences the optional.
  ASSERT_TRUE(sam.has_value());
  const memory::FileIdentity identity{sam->device, sam->inode};
  EXPECT_TRUE(memory::namesFile("", "SAM", identity));
  EXPECT_FALSE(memory::namesFile("", "BOB", identity)) << "another file of the same bytes";
  EXPECT_FALSE(platform::identityOf("DIR").has_value()) << "a directory";
  EXPECT_FALSE(platform::identityOf("NONE").has_value()) << "nothing";
  // Not every file system has hard links. Where none can be made this last check is dropped
  // without a skip, and the ones above still count.
  if (::CreateHardLinkW(L"SECOND", L"SAM", nullptr)) {
    EXPECT_TRUE(memory::namesFile("", "SECOND", identity)) << "a second name of the file";
  }
}

// ---------------------------------------------------------------------------
// Rewrites

TEST(WindowsRewrites, ForgettingRewritesTheLockedFileAndLeavesNothingBeside) {
  testing_support::TempDir dir;
  testing_support::writeFileBytes("SAM", statementFileBytes({"ONE", "TWO", "THREE"}));
  // A leftover of a rewrite that was cut off, and the files of two other
  // names that differ from the rewrite's own names only in case.
  testing_support::writeFileBytes("SAM.brintle-new", "half");
  testing_support::writeFileBytes("SAM.NEW", statementFileBytes({"SAM.NEW'S"}));
  testing_support::writeFileBytes("SAM.OLD", statementFileBytes({"SAM.OLD'S"}));
  const StatementStore store{"SAM", ""};

  // Statements are numbered from 1, so forgetting 2 removes TWO and leaves ONE and THREE in their
  // order.
  const memory::CommandResult result = memory::forgetStatements(store, 2);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fileBytes("SAM"), statementFileBytes({"ONE", "THREE"}));
  EXPECT_FALSE(fs::exists("SAM.brintle-new"));
  EXPECT_FALSE(fs::exists("SAM.brintle-old"));
  EXPECT_EQ(fileBytes("SAM.NEW"), statementFileBytes({"SAM.NEW'S"}));
  EXPECT_EQ(fileBytes("SAM.OLD"), statementFileBytes({"SAM.OLD'S"}));

  // With no number given everything is forgotten, and the file itself must go instead of staying
  // behind empty.
  const memory::CommandResult all = memory::forgetStatements(store, std::nullopt);
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_FALSE(fs::exists("SAM"));
}

// ---------------------------------------------------------------------------
// A second process

// The environment variable that makes the test below hold a lock, as the
// second process the lock test starts.
constexpr const wchar_t* kHoldVariable = L"BRINTLE_TEST_HOLD_LOCK";

// Marks between the two processes, as files in the test's folder.
bool waitForFile(const char* name, std::chrono::seconds limit) {
  // The steady clock keeps the limit true if the system time is changed. The mark is looked for
  // before the deadline, so one that already exists is found even with a limit of zero.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(name)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Run only in the second process: holds the exclusive lock on SAM in the
// folder it is started in until the RELEASE mark appears.
TEST(WindowsLockHolder, DISABLED_HoldsTheLockUntilReleased) {
  // With no buffer the call returns the size needed, counting the final null: 2 for the value "1",
  // and 0 when the variable is unset. Without this check, an ordinary run that includes disabled
  // tests would sit here waiting for RELEASE.
  if (::GetEnvironmentVariableW(kHoldVariable, nullptr, 0) == 0) GTEST_SKIP();
  // The descriptor has to stay in scope until the wait below is over, since the lock is held
  // through it.
  const platform::Descriptor held =
      platform::openLocked("SAM", platform::Access::ReadWrite, platform::Missing::Create,
                           platform::Lock::Exclusive, memory::kLockWaitSeconds)
          .take();
  // Written only once the lock is taken, so the other process may rely on it as soon as it sees
  // the mark.
  testing_support::writeFileBytes("HELD", "");
  // The limit lets this process end by itself if the one that started it fails before writing
  // RELEASE.
  EXPECT_TRUE(waitForFile("RELEASE", std::chrono::seconds(120)));
}

TEST(WindowsLocks, ALockHeldByAnotherProcessIsWaitedForThenRefused) {
  testing_support::TempDir dir;
  const std::string stored = statementFileBytes({"ONE"});
  testing_support::writeFileBytes("SAM", stored);

  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // The path is quoted because CreateProcessW gets no separate program name and takes it from the
  // command line, where a blank would split it. The string is not const, as that call may write to
  // its buffer.
  std::wstring command = L"\"" + std::wstring(self) +
                         L"\" --gtest_filter=WindowsLockHolder.* --gtest_also_run_disabled_tests";
  ::SetEnvironmentVariableW(kHoldVariable, L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder{};
  // The null environment and folder arguments make the child inherit both, which is how it sees
  // the variable and finds SAM. The variable is removed right after, before an assertion can leave
  // the test.
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &holder);
  ::SetEnvironmentVariableW(kHoldVariable, nullptr);
  ASSERT_TRUE(started);
  ::CloseHandle(holder.hThread);
  ASSERT_TRUE(waitForFile("HELD", std::chrono::seconds(120))) << "the holder never took the lock";

  StatementStore store{"SAM", ""};
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(refusalOf([&] { memory::appendStatement(store, "TWO"); }),
            memory::kPermissionDenied);
  // The wait is the lock's own, as on Linux; only its lower bound is sure.
  EXPECT_GE(std::chrono::steady_clock::now() - before,
            std::chrono::seconds(memory::kLockWaitSeconds) - std::chrono::milliseconds(100));
  EXPECT_EQ(fileBytes("SAM"), stored);

  testing_support::writeFileBytes("RELEASE", "");
  // The process is waited for, not just signalled, because its lock is surely gone only once it
  // has ended.
  EXPECT_EQ(::WaitForSingleObject(holder.hProcess, 120'000), WAIT_OBJECT_0);
  // Starting from 1 makes a failed query of the exit code count as a failure.
  DWORD status = 1;
  ::GetExitCodeProcess(holder.hProcess, &status);
  ::CloseHandle(holder.hProcess);
  EXPECT_EQ(status, 0u) << "the holder's own test failed";

  // The same store must work again after its refusal. A StoreError here would escape and fail the
  // test.
  memory::appendStatement(store, "TWO");
  EXPECT_EQ(fileBytes("SAM"), statementFileBytes({"ONE", "TWO"}));
}

TEST(WindowsLocks, AFileAnotherProgramKeepsUnsharedIsReportedAsHeld) {
  testing_support::TempDir dir;
  testing_support::writeFileBytes("SAM", statementFileBytes({"ONE"}));
  // Share mode 0 makes Windows turn away other opens of the file while this handle lives. That is
  // a refusal at opening, unlike the lock of the test above, yet the same message is expected.
  const HANDLE unshared =
      ::CreateFileW(L"SAM", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(unshared, INVALID_HANDLE_VALUE);
  const HANDLE probe = ::CreateFileW(L"SAM", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    ::CloseHandle(unshared);
    GTEST_SKIP() << "this system shares files that are opened unshared (wine does)";
  }
  StatementStore store{"SAM", ""};
  EXPECT_EQ(refusalOf([&] { memory::appendStatement(store, "TWO"); }),
            memory::kPermissionDenied);
  ::CloseHandle(unshared);
  // The bytes can be read only now that the unshared handle is closed.
  EXPECT_EQ(fileBytes("SAM"), statementFileBytes({"ONE"}));
}

}  // namespace
