// The ways windows/files.cpp puts a rewrite's new file in place of the old
// one, best first, and the test hook that forces one of them, so that each
// is tested where the system would have taken a better one (wine refuses
// the first, and takes the second where Windows may not).
#pragma once

namespace platform::windows {

enum class RewriteTier {
  Best,  // each in turn, from the first, until one succeeds
  // One call that replaces the name at once even while the old file is
  // open (FileRenameInfoEx with POSIX semantics; Windows 10 1709 and later,
  // on NTFS).
  RenameByHandle,
  // ReplaceFileW, which replaces an open file that is shared for deletion.
  ReplaceFile,
  // MoveFileExW replacing the name, which fails while the old file is open.
  MoveFile,
  // The old file renamed aside (NAME.brintle-old), the new one renamed into
  // its place, the old one removed: never without a whole copy under one
  // of the two names, and the one aside put back by the next run that
  // finds no file under the name.
  TwoSteps,
  // For tests: the two steps cut off after the first, as a run killed there.
  TwoStepsCutOffBetween,
};

// Makes every rewrite of this process take `tier` alone (Best: the usual
// order). For tests.
void forceRewriteTier(RewriteTier tier);

}  // namespace platform::windows
