#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace quire {

// The output of one print job, opened on what the printer device setting names:
//   "|command"                  the command, run by the shell, reads the job on its input;
//   PRN, LPT1, LPT2, LPT3       (any case, a trailing ':' allowed) the system's print queue,
//                               through lp, or lpr where there is no lp;
//   anything else               a file, created or truncated by every job.
// While a job is open a broken pipe is not fatal: it ends the job.
class PrinterJob {
  public:
    PrinterJob() = default;
    ~PrinterJob();
    PrinterJob(const PrinterJob&) = delete;
    PrinterJob& operator=(const PrinterJob&) = delete;

    bool Open(const std::string& device);
    // Ends the job and, for a command, waits until the command has taken all of it.
    void Close();

    // The job's stream; null when the job is not open.
    std::FILE* stream() const { return stream_; }
    // False once a write has failed, for instance when the command has stopped reading.
    bool good() const { return stream_ != nullptr && !std::ferror(stream_); }

  private:
    bool OpenCommand(const char* program, char* const argv[]);

    std::FILE* stream_ = nullptr;
    pid_t child_ = -1;
    bool sigpipe_saved_ = false;
    struct sigaction old_sigpipe_ {};
};

// The program a queue name prints through ("lp" or "lpr", whichever is on PATH first in that
// order), or empty when device names no queue or no such program exists.
std::string QueueProgram(const std::string& device);

}  // namespace quire
