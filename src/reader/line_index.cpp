#include "reader/line_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "index/piece_lines.h"
#include "index/text.h"

namespace quire {

namespace {

void ShowRead(const char* data, std::size_t length, ShownLine& buf) {
    const std::string_view text = ShownText(data, length);
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
}

// Reads taken lines on as lines k, k + 1, ... up to end (exclusive) and gives the first whose
// shown text holds phrase, or -1.
std::int64_t FindOn(TextStream& file, bool& last_blank, std::int64_t k, std::int64_t end,
                    std::string_view phrase, const SearchProgress& progress) {
    LineBuffer scratch;
    for (; k < end; ++k) {
        TakenLine line;
        if (!ReadTakenLine(file, last_blank, scratch, line)) {
            return -1;
        }
        if (progress.watch != nullptr &&
            !progress.watch->Advance(static_cast<std::uint64_t>(line.at - progress.base),
                                     progress.total)) {
            return -1;
        }
        // Looked for in the read itself: the search passes every line of a long piece.
        if (FindNoCase(ShownText(line.data, line.length), phrase) != std::string_view::npos) {
            return k;
        }
    }
    return -1;
}

}  // namespace

std::size_t PrintedLength(const char* shown) {
    return WithoutLineEnds(shown,
                           std::min(std::strlen(shown), static_cast<std::size_t>(kPrintedLineChars)));
}

bool ReadShownLine(TextStream& file, ShownLine& buf) {
    LineBuffer scratch;
    const char* data = nullptr;
    std::size_t length = 0;
    if (!file.ReadLineView(scratch, kLineBufferSize, &data, &length)) {
        return false;
    }
    ShowRead(data, length, buf);
    return true;
}

bool LineIndex::Reserve(std::int64_t lines, std::shared_ptr<const LineCheckpoints> known) {
    lines_ = std::max<std::int64_t>(lines, 0);
    found_ = 0;
    checkpoints_.clear();
    known_.reset();
    // The indexing notes one for every stride after the first line, unless it gave them up.
    if (known != nullptr && known->whole() && lines_ > 0 &&
        known->count() == static_cast<std::size_t>((lines_ - 1) / kStride)) {
        known_ = std::move(known);
        return true;
    }
    try {
        checkpoints_.reserve(static_cast<std::size_t>(lines_ / kStride + 1));
    } catch (const std::bad_alloc&) {
        lines_ = 0;
        return false;
    }
    return true;
}

void LineIndex::Build(TextStream& file, std::int64_t offset) {
    checkpoints_.clear();
    start_ = offset;
    // With the indexing's checkpoints only the last stride is read: it tells how far the file
    // still holds the piece, and where its last line ends.
    const std::size_t last = known_ == nullptr ? 0 : known_->count();
    found_ = static_cast<std::int64_t>(last) * kStride;
    end_ = last == 0 ? offset : Checkpoint(last);
    if (!file.Seek(end_)) {
        return;
    }
    bool last_blank = false;
    LineBuffer scratch;
    while (found_ < lines_) {
        TakenLine line;
        if (!ReadTakenLine(file, last_blank, scratch, line)) {
            break;
        }
        if (known_ == nullptr && found_ % kStride == 0) {
            checkpoints_.push_back(line.at);  // within the room Reserve took
        }
        ++found_;
        end_ = file.Tell();
    }
}

bool PieceLines::SeekLine(std::int64_t k) {
    if (k < 0 || k >= index_.found_) {
        return false;
    }
    if (k != next_) {
        // Read forward from the checkpoint at or before line k; its line is always taken.
        const std::int64_t c = k / LineIndex::kStride;
        next_ = c * LineIndex::kStride;
        resume_at_ = index_.Checkpoint(static_cast<std::size_t>(c));
        last_blank_ = false;
    }
    if (!file_.Seek(resume_at_)) {
        next_ = -1;
        return false;
    }
    LineBuffer scratch;
    for (; next_ < k; ++next_) {
        TakenLine line;
        if (!ReadTakenLine(file_, last_blank_, scratch, line)) {
            next_ = -1;
            return false;
        }
    }
    resume_at_ = file_.Tell();
    return true;
}

bool PieceLines::Read(std::int64_t k, ShownLine& buf, std::int64_t* at) {
    if (!SeekLine(k)) {
        return false;
    }
    LineBuffer scratch;
    TakenLine line;
    if (!ReadTakenLine(file_, last_blank_, scratch, line)) {
        next_ = -1;
        return false;
    }
    ShowRead(line.data, line.length, buf);
    ++next_;
    resume_at_ = file_.Tell();
    if (at != nullptr) {
        *at = line.at;
    }
    return true;
}

std::int64_t PieceLines::Find(std::int64_t k, std::string_view phrase, JobProgress* watch) {
    if (!SeekLine(k)) {
        return -1;
    }
    const SearchProgress progress{watch, index_.start_,
                                  static_cast<std::uint64_t>(index_.end_ - index_.start_)};
    const std::int64_t found = FindOn(file_, last_blank_, k, index_.found_, phrase, progress);
    if (found < 0) {
        next_ = -1;
        return -1;
    }
    next_ = found + 1;
    resume_at_ = file_.Tell();
    return found;
}

std::int64_t FindInPiece(TextStream& file, std::int64_t offset, std::int64_t lines,
                         std::string_view phrase, const SearchProgress& progress) {
    if (!file.Seek(offset)) {
        return -1;
    }
    bool last_blank = false;
    return FindOn(file, last_blank, 0, lines, phrase, progress);
}

}  // namespace quire
