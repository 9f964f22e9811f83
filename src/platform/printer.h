#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_id.h"

namespace quire {

// The output of one print job, opened on what the printer device setting names:
//   "|command"                  the command, run by the shell, reads the job on its input;
//   PRN, LPT1, LPT2, LPT3       (any case, a trailing ':' allowed) the system's print queue,
//                               through lp, or lpr where there is no lp;
//   anything else               a file, emptied by every job.
// Nothing here blocks: the output takes only what it can take now, a FIFO without a reader
// fails at once, and the command's end is waited for by whoever drives the job, beside the
// keyboard. While a job is open a broken pipe is not fatal: it ends the job.
//
// Calls that can fail return 0, or the errno that says why (or kNoQueueProgram).
class PrinterJob {
  public:
    // A queue name, but neither lp nor lpr to print through.
    static constexpr int kNoQueueProgram = -1;
    // The words for what a failing call returned.
    static std::string Describe(int error);

    PrinterJob() = default;
    // A command still running is ended as Cancel ends it.
    ~PrinterJob();
    PrinterJob(const PrinterJob&) = delete;
    PrinterJob& operator=(const PrinterJob&) = delete;

    // Opens the output. A file is opened as it stands, not yet emptied, so that what it is can
    // be looked at (OpenedFile) before anything is lost; Replace empties it.
    int Open(const std::string& device);
    // The file a file target opened; none for a command or a queue.
    std::optional<FileId> OpenedFile() const;
    // Empties an ordinary file, so that the job replaces what an earlier one left.
    int Replace();

    // The descriptor the job is written to, ready when poll says POLLOUT; -1 once closed.
    int output_fd() const { return out_fd_; }
    // Writes what the output takes now of data; written receives how much. EAGAIN: nothing
    // now, wait for output_fd.
    int Write(std::string_view data, std::size_t& written);
    // Ends the output: a command sees the end of its input.
    int CloseOutput();

    bool has_command() const { return child_ > 0; }
    // A descriptor that becomes readable when the command has ended, or -1 where the system
    // gives none (then ask CommandStatus from time to time).
    int command_end_fd() const { return pidfd_; }
    // The command's exit status once it has ended (128 + n after signal n), none while it
    // runs. Does not wait.
    std::optional<int> CommandStatus();
    // Sends SIGTERM to the command's process group and waits for the command to end
    // (SIGKILL if it has not within a second).
    void Cancel();

  private:
    int OpenCommand(const char* program, char* const argv[]);
    // Whether the command has ended (waiting for it to, when wait), without reaping it.
    bool CommandEnded(bool wait);
    void Reap();
    void RestoreSigpipe();

    int out_fd_ = -1;
    pid_t child_ = -1;
    int pidfd_ = -1;
    std::optional<int> exit_status_;
    bool sigpipe_saved_ = false;
    struct sigaction old_sigpipe_ {};
};

// The program a queue name prints through ("lp" or "lpr", whichever is on PATH first in that
// order), or empty when device names no queue or no such program exists.
std::string QueueProgram(const std::string& device);

}  // namespace quire
