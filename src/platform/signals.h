// The one way the program ends by a signal, whatever the front end: what a
// front end changed on the user's terminal is put back, then the signal is
// raised again with its default action, so that the parent sees the process
// end by that signal (the shell shows 128 + its number) and a crash signal
// still leaves its core.
//
// On Windows (windows/signals.cpp) the console's control events take the
// signals' place: Ctrl+C, Ctrl+Break, closing the console, logging off and
// shutting down end the run at once, every file closed by the system, with
// the status Windows gives a program ended by Ctrl+C.
#pragma once

#ifndef _WIN32
#include <termios.h>
#endif

#include <string_view>

namespace platform {

// Catches every signal whose default action ends the process: SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGPIPE, SIGIO, SIGPWR, the real-time signals and the crash
// signals. SIGXFSZ is set to be ignored instead, so that a file size limit
// makes a write fail ("Disk full") rather than kill the program with a
// statement half written. A signal that is ignored or handled already when
// this is called (nohup, a library) is left as it is. Calling it again does
// nothing more.
void endRunOnSignals();

// What a command that prints and ends (a memory command) needs of that:
// SIGXFSZ ignored, and on Windows the same as endRunOnSignals(). The other
// signals keep their default actions, which end a process that changed
// nothing on the terminal just as the handlers would, without the hundred
// system calls that installing them takes.
void endCommandOnSignals();

// What to put back on the terminal when a signal ends the run: `leave` is
// written to `outFd`, then `saved` is set on `inFd`. `leave` must stay valid
// (a string literal) until clearTerminalRestore(). The terminal front end sets
// this while it has the terminal in its own modes.
#ifndef _WIN32
void setTerminalRestore(int inFd, int outFd, const termios& saved, std::string_view leave);
void clearTerminalRestore();
#endif

// Puts the terminal back (as a signal would) and ends the process by
// `signal` with its default action, even one that was ignored.
[[noreturn]] void endBySignal(int signal);

// Ends the process as a write to a pipe that nobody reads does (SIGPIPE on
// POSIX systems, which a caller that ignored it gets here).
[[noreturn]] void endByBrokenPipe();

}  // namespace platform
