// Windows' test of what an opened name is, apart from the
// system calls that get its type and attributes, so that the cases wine
// cannot make (a symbolic link, a junction) are tested all the same.
#pragma once

namespace platform::windows {

// Whether a handle of GetFileType `fileType` whose file has the attributes
// `attributes` is a regular disk file: a disk file that is no directory and
// no reparse point (a symbolic link or a junction, opened itself). A
// console, a device such as NUL, a pipe or anything unknown is not.
bool isRegularDiskFile(unsigned long fileType, unsigned long attributes);

}  // namespace platform::windows
