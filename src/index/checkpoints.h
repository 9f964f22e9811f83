#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>

namespace quire {

// Where every kStride-th counted line of one piece begins (line 0 is the piece's offset and is
// not kept), noted while the newsletter is indexed, so that the viewer reads only the lines it
// shows, from the checkpoint before them. Kept as distances from the piece's offset, four
// bytes each, in blocks that never move: a 1 GB piece of short lines costs some 10 MB and no
// copy while it grows.
class LineCheckpoints {
  public:
    static constexpr std::int64_t kStride = 128;

    // Notes where line kStride * (count() + 1) begins. A piece that runs more than 4 GiB past
    // its offset is not kept at all: the viewer then finds its lines by reading it.
    void Add(std::int64_t piece_offset, std::int64_t at) {
        const std::int64_t distance = at - piece_offset;
        if (distance < 0 || distance > std::numeric_limits<std::uint32_t>::max()) {
            whole_ = false;
            from_offset_.clear();
            return;
        }
        if (whole_) {
            from_offset_.push_back(static_cast<std::uint32_t>(distance));
        }
    }

    // Whether every checkpoint is kept.
    bool whole() const { return whole_; }
    // How many checkpoints past line 0 are kept.
    std::size_t count() const { return from_offset_.size(); }
    // Where line kStride * (i + 1) begins.
    std::int64_t At(std::int64_t piece_offset, std::size_t i) const {
        return piece_offset + static_cast<std::int64_t>(from_offset_[i]);
    }

  private:
    std::deque<std::uint32_t> from_offset_;
    bool whole_ = true;
};

}  // namespace quire
