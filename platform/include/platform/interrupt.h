// A run ended from outside leaves nothing half-written and the terminal as it
// was: the temporary CLS file is removed and the key wait's terminal mode put
// back, then the program ends the way the interrupt meant.  On POSIX these are
// SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE and SIGXFSZ, each re-raised under
// the disposition it had before (so a shell sees 128 + its number); on
// Windows Ctrl+C, Ctrl+Break, the console closed, logoff and shutdown.
#pragma once

namespace ranvek {

// Watches for interrupts for its lifetime; one at a time.  A signal that was
// ignored when it starts stays ignored (nohup), and the previous dispositions
// come back when it ends.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// Interrupts wait while one lives: so that a file is never created without
// being known to the interrupt that would remove it.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

  // Takes the interrupts that came while held, so that they end nothing when
  // the hold ends; true when one came.  For the end of a run whose work is
  // done: the run then ends as finished, not by the interrupt.
  bool settle();
};

// A write to a pipe whose reader has gone fails as a write to a full disk
// does, instead of ending the program (SIGPIPE ignored, before an
// InterruptGuard starts; nothing to do on Windows): for a program that tells
// such a failure by its exit status.
void writesFailOnClosedPipe();

// The file an interrupt removes, by the platform's own path (UTF-8 on
// Windows); nullptr: none.  The text must stay valid until it is replaced.
void removeOnInterrupt(const char* path);

// What an interrupt undoes first; nullptr: nothing.  It runs in a signal
// handler (POSIX) or on a thread of its own (Windows): async-signal-safe
// calls only.
void restoreOnInterrupt(void (*restore)());

}  // namespace ranvek
