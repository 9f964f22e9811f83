#include "reader/print.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/printer.h"
#include "reader/line_index.h"

namespace quire {

namespace {

constexpr char kPageBreak[] = "\f";
// Printed text is gathered up to this many bytes before it is written out; the keyboard is
// heard at least that often.
constexpr std::size_t kChunk = 8192;
// How often a command's end is looked for where the system cannot signal it.
constexpr int kCommandPollMs = 50;

// One print job: it gathers the printed text, writes it out as fast as the output takes it and
// meanwhile hears the keyboard, so that a slow printer or command never holds the screen.
class PrintJob {
  public:
    PrintJob(Screen& screen, const Settings& settings, const JobWatch::LayOut& lay_out)
        : screen_(screen),
          settings_(settings),
          // "%*.*s" of " " with PageMargin as width and precision: as many blanks as its
          // magnitude.
          margin_(static_cast<std::size_t>(std::abs(static_cast<int>(settings.PageMargin))), ' '),
          watch_(screen, "Printing", [this, lay_out] {
              if (lay_out) {
                  lay_out();
              }
              if (!watch_.shown()) {
                  ShowStatus(screen_, status_);
              }
          }) {}

    // Opens the printer device unless it is a file that must be kept, and shows status while
    // the job runs. False when the job cannot begin; Finish then says why.
    bool Start(const TextStream& newsletter, std::string_view status) {
        const std::string& device = settings_.printer;
        // A name cut short at its NUL byte would be another file.
        if (device.find('\0') != std::string::npos) {
            End("Print failed: Printer= holds a NUL byte");
            return false;
        }
        // Looked at by name first, so that even a file the job could not open is named as the
        // one that is kept, and again once open, so that no name swapped in between counts.
        if (Refuse(IdentityOfPath(device), newsletter)) {
            return false;
        }
        if (const int error = printer_.Open(device)) {
            return Fail(error);
        }
        if (Refuse(printer_.OpenedFile(), newsletter)) {
            printer_.CloseOutput();
            return false;
        }
        if (const int error = printer_.Replace()) {
            return Fail(error);
        }
        status_ = status;
        ShowStatus(screen_, status_);
        screen_.Refresh();
        return true;
    }

    // Whether text is still wanted: the job has not failed, been cancelled or ended.
    bool running() const { return state_ == State::kPrinting; }

    // How far the job has come: done of total bytes of the newsletter to print.
    void Progress(std::int64_t done, std::int64_t total) {
        done_ = static_cast<std::uint64_t>(std::max<std::int64_t>(done, 0));
        total_ = static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0));
    }

    // A printed line: the margin, the line's text as printed and a line break.
    void PrintLine(const char* shown) {
        Put(margin_);
        Put(std::string_view(shown, PrintedLength(shown)));
        PutLineBreak();
    }

    // The empty lines at the top of a page; returns how many, the page's line count so far.
    std::int32_t PrintTopLines() {
        std::int32_t count = 0;
        for (; count < settings_.PageTop; ++count) {
            PutLineBreak();
        }
        return count;
    }

    void PrintPageBreak() { Put(kPageBreak); }

    // Writes what is left, waits for a command to take it all, and says how the job ended.
    JobEnd Finish() {
        if (state_ == State::kPrinting) {
            WriteOut();
        }
        if (state_ == State::kPrinting) {
            if (const int error = printer_.CloseOutput()) {
                Stop(error);
            }
        }
        if (state_ != State::kOver && printer_.has_command()) {
            AwaitCommand();
        }
        if (state_ != State::kOver) {
            End(write_error_ != 0 ? "Print failed: " + PrinterJob::Describe(write_error_)
                                  : Printed());
        }
        FlushKeyboard(screen_);
        return end_;
    }

  private:
    // kPrinting: text goes out. kStopped: the output failed; a command is still to be waited
    // for, as its exit status says more. kOver: how the job ended is known.
    enum class State { kPrinting, kStopped, kOver };

    bool Refuse(const std::optional<FileId>& target, const TextStream& newsletter) {
        if (!target) {
            return false;
        }
        if (target == newsletter.Identity()) {
            End("Print refused: that is the newsletter itself");
        } else if (target == settings_.config_file) {
            End("Print refused: that is QUIRE.INI");
        }
        return state_ == State::kOver;
    }

    bool Fail(int error) {
        End("Print failed: " + PrinterJob::Describe(error));
        return false;
    }

    void End(std::string message, Outcome outcome = Outcome::kLeave) {
        state_ = State::kOver;
        end_ = JobEnd{outcome, std::move(message)};
    }

    // A write failed: no more text goes out, and a command sees the end of its input.
    void Stop(int error) {
        write_error_ = error;
        state_ = State::kStopped;
        printer_.CloseOutput();
    }

    std::string Printed() const {
        return "Printed " + std::to_string(lines_written_) +
               (lines_written_ == 1 ? " line to " : " lines to ") + settings_.printer;
    }

    void PutLineBreak() {
        Put("\n");
        if (state_ == State::kPrinting) {
            ++lines_written_;
        }
    }

    void Put(std::string_view text) {
        if (state_ != State::kPrinting) {
            return;
        }
        pending_.append(text);
        if (pending_.size() >= kChunk) {
            WriteOut();
        }
    }

    // Writes all gathered text, waiting for the output to take it and hearing the keyboard
    // meanwhile.
    void WriteOut() {
        watch_.Advance(done_, total_);
        Heed();
        while (state_ == State::kPrinting && !pending_.empty()) {
            std::size_t written = 0;
            const int error = printer_.Write(pending_, written);
            pending_.erase(0, written);
            if (error == EAGAIN) {
                Await(printer_.output_fd(), POLLOUT, -1);
            } else if (error != 0) {
                Stop(error);
            }
        }
    }

    // Waits for the command to end; its exit status says whether the job got printed.
    void AwaitCommand() {
        printer_.CloseOutput();
        for (;;) {
            if (const std::optional<int> status = printer_.CommandStatus()) {
                if (*status != 0) {
                    End("Print failed: command exit status " + std::to_string(*status));
                }
                return;
            }
            const int end_fd = printer_.command_end_fd();
            Await(end_fd, POLLIN, end_fd >= 0 ? -1 : kCommandPollMs);
            if (state_ == State::kOver) {
                return;
            }
        }
    }

    void Await(int fd, short events, int timeout_ms) {
        watch_.Await(fd, events, timeout_ms);
        Heed();
    }

    // What the keys typed while the job runs say: Esc cancels it, Alt+X and F3 cancel it and
    // end the program.
    void Heed() {
        if (state_ == State::kOver || watch_.verdict() == JobVerdict::kGoOn) {
            return;
        }
        printer_.Cancel();
        if (watch_.verdict() == JobVerdict::kCancel) {
            End("Print cancelled");
        } else {
            End("", Outcome::kEndProgram);
        }
    }

    Screen& screen_;
    const Settings& settings_;
    const std::string margin_;
    PrinterJob printer_;
    std::string pending_;
    State state_ = State::kPrinting;
    int write_error_ = 0;
    JobEnd end_;
    std::string status_;  // what the status line says while the job runs
    long lines_written_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    JobWatch watch_;
};

}  // namespace

JobEnd PrintNewsletter(TextStream& file, Screen& screen, const Settings& settings,
                       const JobWatch::LayOut& lay_out) {
    if (auto notice = TakeCommandsIgnoredNotice(settings)) {
        return *notice;
    }
    PrintJob job(screen, settings, lay_out);
    if (job.Start(file, " Printing newsletter...")) {
        file.Seek(0);
        const std::int64_t size = file.SizeNow();
        ShownLine buf;
        while (!file.Eof() && job.running() && ReadShownLine(file, buf)) {
            job.Progress(file.Tell(), size);
            job.PrintLine(buf);
        }
    }
    return job.Finish();
}

JobEnd PrintPiece(TextStream& file, const LineIndex& index, Screen& screen,
                  const Settings& settings, const JobWatch::LayOut& lay_out) {
    if (auto notice = TakeCommandsIgnoredNotice(settings)) {
        return *notice;
    }
    PrintJob job(screen, settings, lay_out);
    if (job.Start(file, " Printing piece...")) {
        std::int32_t page_lines = job.PrintTopLines();
        PieceLines piece(file, index);
        const std::int64_t lines = index.lines();
        for (std::int64_t k = 0; k < lines && job.running(); ++k) {
            ShownLine buf;
            std::int64_t at = 0;
            if (!piece.Read(k, buf, &at)) {
                break;
            }
            job.Progress(at - index.start(), index.end() - index.start());
            job.PrintLine(buf);
            ++page_lines;
            if (page_lines >= settings.Pagelen && k + 1 < lines) {
                job.PrintPageBreak();
                page_lines = job.PrintTopLines();
            }
        }
        job.PrintPageBreak();
    }
    return job.Finish();
}

}  // namespace quire
