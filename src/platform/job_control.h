#pragma once

namespace quire {

// Whether this process runs as a job that a shell controls on the terminal tty_fd, so that it
// can stop and be continued with fg: its process group is the terminal's foreground group, the
// group is not orphaned (a parent of one of its members is in another group of the same
// session, where the shell waits), and SIGTSTP is not ignored. Linux drops SIGTSTP for an
// orphaned group, as for a program started directly in a new session.
bool UnderJobControl(int tty_fd);

// Stops the process group, as Ctrl+Z in the terminal's normal mode does, and returns once a
// shell continues it.
void StopJob();

}  // namespace quire
