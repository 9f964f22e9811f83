#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace quire {

// The few process-wide items that every end of the process needs, and the one list of what
// every end does with them, in this order: the terminal is handed back, then the issue this
// process extracted is removed, then a print command still running is ended. The same actions
// run on the normal end, at exit() from anywhere, and on the signals that end the process
// (SIGHUP, SIGINT, SIGQUIT, SIGTERM), after which the process ends by that signal.

// Registers the actions as an exit handler and catches the end signals, except those ignored
// when the program started (as under nohup). Once, at the start of the program.
void InstallEndActions();

// Runs every action now. Each acts once on what it was given, so a second run does nothing.
void RunEndActions();

// The terminal's part: hand_back puts the terminal back as it was; hand_back_after_signal
// does the same with async-signal-safe calls only. Null, null: nothing to hand back.
void RegisterTerminal(void (*hand_back)(), void (*hand_back_after_signal)());

// Creates the file name in the directory dir_fd, for reading and writing, never over an
// existing file nor through a symbolic link, and counts it as extracted from that moment on:
// no end signal can come between the two. The registry keeps its own descriptors of the
// directory and the file until the file is removed. Returns the file's descriptor, or -1 with errno set (EEXIST when the name is
// taken). At most one issue counts as extracted at a time: an earlier one is removed first.
int CreateExtracted(int dir_fd, const std::string& name);

// The process group of the print command now running (0: none). Every end sends it SIGTERM,
// so that a job cut short is never printed once the program has gone. Forget it (0) before
// the command is reaped, so that the group's number cannot have passed to others by then.
void RegisterPrintCommand(pid_t process_group);

// Holds the end signals off for as long as it lives, and makes one that comes meanwhile
// readable on fd() (POLLIN), so that a wait can save what the end would lose before the end
// goes on. When it goes, a signal that came meanwhile ends the process as it would have.
// fd() is -1 where this cannot be had: the signals then end the process as usual.
class EndSignalsHeld {
  public:
    EndSignalsHeld();
    ~EndSignalsHeld();
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;
    int fd() const { return fd_; }

  private:
    sigset_t previous_;
    int fd_ = -1;
};

// Whether an extracted issue is still to be removed.
bool HasExtracted();

// Removes the extracted issue, if there is one, and forgets it. The name is unlinked in the
// directory the file was created in, and only while it still refers to that very file (the
// same device and inode): a file put in its place by anyone else is left alone.
void RemoveExtracted();

}  // namespace quire
