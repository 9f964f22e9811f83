#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <limits>
#include <vector>

namespace quire {

// Where every kStride-th counted line of one piece begins (line 0 is the piece's offset and is
// not kept), noted while the newsletter is indexed, so that the viewer reads only the lines it
// shows, from the checkpoint before them. Kept as distances from the piece's offset, four
// bytes each: the first ones in a vector that grows as usual, the rest in blocks that never
// move, so that a 1 GB piece of short lines costs some 10 MB and no copy of it while it grows,
// and a piece of a few hundred lines a few bytes.
class LineCheckpoints {
  public:
    static constexpr std::int64_t kStride = 128;

    // Notes where line kStride * (count() + 1) begins. A piece that runs more than 4 GiB past
    // its offset is not kept at all: the viewer then finds its lines by reading it.
    void Add(std::int64_t piece_offset, std::int64_t at) {
        const std::int64_t distance = at - piece_offset;
        if (distance < 0 || distance > std::numeric_limits<std::uint32_t>::max()) {
            whole_ = false;
            head_.clear();
            blocks_.clear();
            count_ = 0;
            return;
        }
        if (!whole_) {
            return;
        }
        const auto kept = static_cast<std::uint32_t>(distance);
        if (count_ < kHead) {
            head_.push_back(kept);
        } else {
            const std::size_t in_block = (count_ - kHead) % kBlock;
            if (in_block == 0) {
                blocks_.push_back(std::make_unique<std::uint32_t[]>(kBlock));
            }
            blocks_.back()[in_block] = kept;
        }
        ++count_;
    }

    // Whether every checkpoint is kept.
    bool whole() const { return whole_; }
    // How many checkpoints past line 0 are kept.
    std::size_t count() const { return count_; }
    // Where line kStride * (i + 1) begins.
    std::int64_t At(std::int64_t piece_offset, std::size_t i) const {
        const std::uint32_t kept =
            i < kHead ? head_[i] : blocks_[(i - kHead) / kBlock][(i - kHead) % kBlock];
        return piece_offset + static_cast<std::int64_t>(kept);
    }

  private:
    static constexpr std::size_t kHead = 1024;        // 128 Ki lines
    static constexpr std::size_t kBlock = 64 * 1024;  // 8 Mi lines, 256 KiB

    std::vector<std::uint32_t> head_;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    std::size_t count_ = 0;
    bool whole_ = true;
};

}  // namespace quire
