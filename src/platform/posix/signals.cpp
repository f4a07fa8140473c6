// Ending the run by a signal on POSIX systems.
#include "platform/signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace platform {
namespace {

// The signals whose default action ends the process, but for SIGXFSZ, which
// is ignored instead, and SIGKILL, which cannot be caught. The real-time
// signals (SIGRTMIN..SIGRTMAX) end it too; they are added when installing.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// What a signal handler needs to put the terminal back. A handler takes no
// argument, so this one record is its only way to reach the terminal; it
// holds nothing while no front end has changed the terminal's modes.
struct TerminalRestore {
  std::atomic<int> inFd{-1};
  std::atomic<int> outFd{-1};
  std::atomic<const char*> leave{nullptr};
  std::atomic<std::size_t> leaveSize{0};
  termios saved{};  // written before inFd is published
};
constinit TerminalRestore restore{};
constinit std::atomic<bool> installed{false};

// Only async-signal-safe calls: write and tcsetattr. Takes the record so
// that a second signal during the first does not restore twice.
void restoreTerminal() {
  int in = restore.inFd.exchange(-1);
  int out = restore.outFd.exchange(-1);
  const char* leave = restore.leave.load();
  std::size_t size = restore.leaveSize.load();
  if (out >= 0 && leave != nullptr) {
    for (std::size_t done = 0; done < size;) {
      ssize_t n = ::write(out, leave + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  if (in >= 0) tcsetattr(in, TCSANOW, &restore.saved);
}

// Restores the default action of `signal`, lets it through, and raises it.
void raiseWithDefault(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

extern "C" void onEndingSignal(int signal) {
  int savedErrno = errno;
  restoreTerminal();
  raiseWithDefault(signal);
  // A signal whose default action the process survives (none of those
  // caught here) comes back to where it interrupted.
  errno = savedErrno;
}

void install(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return;
  bool untouched = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
  if (!untouched) return;  // ignored on purpose (nohup), or someone else's
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  // Every other signal waits while the terminal is put back; the signal
  // itself is raised again from inside the handler.
  sigfillset(&action.sa_mask);
  sigdelset(&action.sa_mask, signal);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void endCommandOnSignals() {
  // A file size limit must show as "Disk full", not kill the program with
  // the statement file half written.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void endRunOnSignals() {
  if (installed.exchange(true)) return;
  endCommandOnSignals();
  for (int signal : kEndingSignals) install(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal);
}

void setTerminalRestore(int inFd, int outFd, const termios& saved, std::string_view leave) {
  restore.inFd.store(-1);
  restore.saved = saved;
  restore.leave.store(leave.data());
  restore.leaveSize.store(leave.size());
  restore.outFd.store(outFd);
  restore.inFd.store(inFd);
}

void clearTerminalRestore() {
  restore.inFd.store(-1);
  restore.outFd.store(-1);
}

void endBySignal(int signal) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  restoreTerminal();
  raiseWithDefault(signal);
  // Only a signal whose default is to be ignored gets here.
  std::_Exit(128 + signal);
}

void endByBrokenPipe() { endBySignal(SIGPIPE); }

}  // namespace platform
