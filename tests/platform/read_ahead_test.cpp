#include "platform/read_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/text_stream.h"
#include "support/mark_kernels.h"
#include "support/newsletter_generator.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::TempDir;

struct Read {
    std::int64_t at;
    std::string text;
    bool operator==(const Read&) const = default;
};

// Keeps every walked read of every block by its offset in the file.
class Collect final : public ReadVisitor {
  public:
    void Prepare(std::size_t slots, std::size_t) override { by_slot_.assign(slots, {}); }
    void Walk(ReadAhead::Block& block, bool first) override {
        auto& reads = by_slot_[block.slot];
        reads.clear();
        WalkReads(block, first, [&](std::size_t at, const char* data, std::size_t length) {
            reads.push_back({block.start + static_cast<std::int64_t>(at), std::string(data, length)});
        });
    }
    const std::vector<Read>& Of(std::size_t slot) const { return by_slot_[slot]; }

  private:
    std::vector<std::vector<Read>> by_slot_;
};

// Every read the stream hands over, by its offset.
std::map<std::int64_t, std::string> StreamReads(const std::string& path) {
    TextStream stream;
    EXPECT_TRUE(stream.Open(path));
    std::map<std::int64_t, std::string> reads;
    char buf[TextStream::kWindow + 1];
    while (stream.ReadLines(buf, [&](const TextStream::LineRead& read) {
        reads[read.at] = std::string(read.data, read.length);
        return true;
    })) {
    }
    return reads;
}

// Text of every line shape a read can end in: empty lines, lines of 1 to 170 characters with
// the room of 80 filled exactly, by one, by two, CR LF and LF alone, a CR right at the room's
// end, lone CRs, blanks; and NULs and a Ctrl-Z, which make their blocks unusual.
std::string Shapes(bool with_odd_bytes) {
    testing::SplitMix64 random(42);
    std::string bytes;
    for (int line = 0; line < 1200; ++line) {
        const std::size_t length = line % 5 == 0 ? 78 + random.Below(5) : random.Below(171);
        for (std::size_t i = 0; i < length; ++i) {
            bytes += random.Chance(30) ? '\r' : static_cast<char>(" -=ab\t"[random.Below(6)]);
        }
        if (with_odd_bytes && line == 600) {
            bytes += '\0';
        }
        bytes += random.Chance(500) ? "\r\n" : "\n";
    }
    if (with_odd_bytes) {
        bytes += "after the end\x1A" "never read\r\n";
    }
    return bytes;
}

// The blocks come in file order and cover it; the reads walked in each are the stream's own
// reads at those offsets, one after another from the block's first line start, and they reach
// the block's end; a block holding a NUL or a Ctrl-Z is not walked. On every kernel, at every
// block size from a few bytes up, on one thread and on several.
TEST(ReadAhead, WalksTheStreamsOwnReads) {
    TempDir dir;
    for (const bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "with a NUL and a Ctrl-Z" : "plain text");
        const std::string bytes = Shapes(odd);
        const std::string path = dir.Write("TEXT.NWS", bytes);
        const auto stream = StreamReads(path);
        testing::ForEachMarkKernel([&] {
            for (const std::size_t block_size : {7, 64, 81, 100, 4096, 1 << 20}) {
                for (const unsigned threads : {1u, 3u}) {
                    SCOPED_TRACE(::testing::Message() << block_size << " bytes, " << threads
                                                      << " threads");
                    TextStream file;
                    ASSERT_TRUE(file.Open(path));
                    Collect collect;
                    ReadAhead ahead(file.Descriptor(), 0, collect,
                                    {.block = block_size, .threads = threads});
                    std::int64_t covered = 0;
                    std::size_t unusual = 0;
                    for (const ReadAhead::Block* b = ahead.Next(); b != nullptr; b = ahead.Next()) {
                        ASSERT_EQ(b->start, covered);
                        covered += static_cast<std::int64_t>(b->own);
                        if (b->unusual) {
                            ++unusual;
                            continue;
                        }
                        const auto& reads = collect.Of(b->slot);
                        if (b->begin == ReadAhead::kNone) {
                            ASSERT_TRUE(reads.empty());
                            continue;
                        }
                        auto expected = stream.find(b->start + static_cast<std::int64_t>(b->begin));
                        for (const Read& read : reads) {
                            ASSERT_NE(expected, stream.end()) << "no read at " << read.at;
                            ASSERT_EQ(read, (Read{expected->first, expected->second}));
                            ++expected;
                        }
                        const std::int64_t end = b->start + static_cast<std::int64_t>(b->end);
                        if (end < static_cast<std::int64_t>(bytes.size())) {
                            // Only the file's last line, which has no line end, is left unsettled.
                            ASSERT_GE(b->end, b->own);
                        }
                    }
                    EXPECT_EQ(covered, static_cast<std::int64_t>(bytes.size()));
                    EXPECT_EQ(unusual > 0, odd);
                }
            }
        });
    }
}

}  // namespace
}  // namespace quire
