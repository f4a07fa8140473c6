// The plain front end: the dialogue as a stream of lines, for pipes, scripts
// and screen readers. No colours, no pixels, no escape sequences.
#pragma once

#include <memory>

#include "console/device.h"

namespace devices {

// A device on two file descriptors (standard input and output by default).
//
// Output: every finished text row is written as UTF-8 followed by a newline,
// except a row that ended by a wrap at column 80: the row that continues it
// follows on the same output line, so that one printed line (a reply, the
// echo of a typed line) is one output line however long it is. Before the
// program waits for input the unfinished row (a prompt) is written and
// flushed, and when that row is finished only the rest of it follows.
// When `inFd` is a terminal, the terminal has already shown the typed line
// and its newline, so the row holding a typed line is not written again.
//
// Input: each line of `inFd` answers the next line or key the program waits
// for, one event per wait (its characters, then Enter). Nothing is read while
// the program only polls, pauses or waits for a tone; those waits sleep to
// their deadline. The end of input or a read error ends the run: wait() then
// gives Quit with status 0.
//
// A closed reader of the output (`brintle --plain < script | head -1`) ends
// the run at once by SIGPIPE, as it ends other programs in a pipeline, even
// where SIGPIPE was ignored. Any other failure to write (a full disk, a closed
// descriptor) is said on standard error, and wait() then gives Quit with
// status 1.
std::unique_ptr<console::Device> openPlain(int inFd = 0, int outFd = 1);

}  // namespace devices
