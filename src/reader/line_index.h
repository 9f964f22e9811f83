#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "index/checkpoints.h"
#include "platform/line_length.h"
#include "platform/progress.h"
#include "platform/text_stream.h"

namespace quire {

// One line as it is shown: one read, without its line end. A wide screen shows all of it.
using ShownLine = char[kLineBufferSize];

// Reads one line as it is shown. False when nothing could be read.
bool ReadShownLine(TextStream& file, ShownLine& buf);

// How much of a shown line is printed: its first 78 characters, without line ends.
std::size_t PrintedLength(const char* shown);

// Where the shown lines of one piece lie in the file: the lines from the piece's offset on
// that the index counted for it, leaving out what it leaves out (page headers, and every
// blank line after the first of a run). Only every kStride-th line's position is kept; a line
// between two is found by reading on from the one before it, so a piece of any length costs
// a few bytes per hundred lines.
class LineIndex {
  public:
    static constexpr std::int64_t kStride = 128;

    static_assert(kStride == LineCheckpoints::kStride);

    // Takes room for a piece of lines lines; false when memory runs out. Nothing else is
    // taken later, so Build cannot fail for want of memory. Checkpoints the indexing noted
    // for every stride of the piece are used as they are, and take no room here.
    bool Reserve(std::int64_t lines, std::shared_ptr<const LineCheckpoints> known = nullptr);
    // Finds the piece's lines from offset on, as many as were reserved or as the file holds.
    // With the indexing's checkpoints only the lines after the last one are read.
    void Build(TextStream& file, std::int64_t offset);

    // The piece's line count, and how many of its lines the file holds (fewer only when the
    // file ends first, which the index's own counts never make happen).
    std::int64_t lines() const { return lines_; }
    std::int64_t found() const { return found_; }
    // Where the piece's first line begins and where its last found line ends.
    std::int64_t start() const { return start_; }
    std::int64_t end() const { return end_; }

  private:
    friend class PieceLines;

    std::int64_t lines_ = 0;
    std::int64_t found_ = 0;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    // Where line i * kStride begins.
    std::int64_t Checkpoint(std::size_t i) const {
        return known_ == nullptr ? checkpoints_[i] : i == 0 ? start_ : known_->At(start_, i - 1);
    }

    std::vector<std::int64_t> checkpoints_;  // start of line i * kStride, when read here
    std::shared_ptr<const LineCheckpoints> known_;  // or from the indexing
};

// How a search tells its progress: the position of the line it reads, less base, of total
// bytes. A search whose watch says stop ends as one that found nothing.
struct SearchProgress {
    JobProgress* watch = nullptr;
    std::int64_t base = 0;
    std::uint64_t total = 0;
};

// The first of a piece's lines lines from offset on whose shown text holds phrase, ignoring
// the case of A-Z, found without an index; -1 when none does.
std::int64_t FindInPiece(TextStream& file, std::int64_t offset, std::int64_t lines,
                         std::string_view phrase, const SearchProgress& progress = {});

// Reads the shown lines of a piece through its line index, in order from any line on: on
// from the line read last, or forward from the nearest checkpoint. It seeks before it reads,
// so others may use the stream in between.
class PieceLines {
  public:
    PieceLines(TextStream& file, const LineIndex& index) : file_(file), index_(index) {}

    // Reads line k (from 0) as it is shown; at, when given, receives where it begins. False
    // when the piece has no line k in the file or it cannot be read.
    bool Read(std::int64_t k, ShownLine& buf, std::int64_t* at = nullptr);
    // The first line from line k on whose shown text holds phrase, ignoring the case of A-Z,
    // read on without a seek per line; -1 when no line to the piece's end does. watch, when
    // given, is told the bytes read of the piece.
    std::int64_t Find(std::int64_t k, std::string_view phrase, JobProgress* watch = nullptr);

  private:
    // Makes line k the one that reading on from resume_at_ meets first. False when the piece
    // has no line k in the file or the stream cannot get there.
    bool SeekLine(std::int64_t k);

    TextStream& file_;
    const LineIndex& index_;
    std::int64_t next_ = -1;        // the line that reading on from resume_at_ meets first
    std::int64_t resume_at_ = 0;    // just after the line before next_
    bool last_blank_ = false;       // whether the last line taken was blank
};

}  // namespace quire
