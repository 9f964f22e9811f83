/*
 * Checks each mark kernel the machine supports against plain loops that work bit by bit. MarkBlock
 * turns groups of 64 bytes into 64-bit words with a bit set for each line feed, Ctrl-Z or NUL, and
 * ListMarks turns such words into a list of byte positions. The two are tested apart, so the words
 * given to ListMarks can be fuller than text would make them. A last test covers which kernel is
 * active and how UseMarkKernel changes that for a scope.
 */
#include "platform/line_marks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quire {
namespace {

class LineMarks : public ::testing::TestWithParam<MarkKernel> {};

// Bytes that look like the marked ones in some bits: the kernels must compare whole bytes.
constexpr unsigned char kAlphabet[] = {'\n', '\r', 0x1A, 0x00, 'a', ' ', 0x8A, 0x9A, 0x80,
                                       0x0B, 0x1B, 0x2A, 0xFF, 0x4A, 0x0A ^ 0x20};

// The same seed gives the same bytes on each run, so a failure can be repeated from the seed in
// its message. The shift by 33 takes high bits, as the low bits of such a generator repeat after a
// short period.
std::vector<unsigned char> RandomBytes(std::size_t size, std::uint64_t seed) {
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        b = kAlphabet[(seed >> 33) % sizeof kAlphabet];
    }
    return bytes;
}

TEST_P(LineMarks, MarkExactlyLineFeedsCtrlZAndNul) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const std::size_t groups = seed * 7;
        const std::vector<unsigned char> bytes = RandomBytes(groups * 64, seed);
        // The extra word at the end guards against writing too far. The others start non-zero too,
        // so a kernel has to set whole words and not just add bits to them.
        std::vector<std::uint64_t> marks(groups + 1, 0xDEADBEEF);
        MarkBlock(GetParam(), bytes.data(), groups, marks.data());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const bool marked = bytes[i] == '\n' || bytes[i] == 0x1A || bytes[i] == 0;
            // Byte i belongs to bit i % 64 of word i / 64: byte 70 is bit 6 of word 1.
            ASSERT_EQ((marks[i / 64] >> (i % 64)) & 1, marked ? 1u : 0u)
                << "byte " << i << " = " << int(bytes[i]) << ", seed " << seed;
        }
        EXPECT_EQ(marks[groups], 0xDEADBEEF) << "a word past the block was written";
    }
}

TEST_P(LineMarks, ListThePlacesInOrder) {
    // Words of every fullness: none, one, a few, more than one round of places, all 64.
    std::vector<std::uint64_t> words = {0, 1, std::uint64_t{1} << 63, 0x8000000100000001ULL,
                                        0xF0F0, 0x5555555555555555ULL, ~std::uint64_t{0}, 0,
                                        0x10, 0x1F};
    for (std::uint64_t seed = 1; seed < 40; ++seed) {
        seed = seed * 0x9E3779B97F4A7C15ULL;
        words.push_back(seed & (seed >> 7) & (seed >> 13));
    }
    std::vector<std::uint32_t> expected;
    for (std::size_t g = 0; g < words.size(); ++g) {
        for (unsigned bit = 0; bit < 64; ++bit) {
            if ((words[g] >> bit) & 1) {
                expected.push_back(static_cast<std::uint32_t>(64 * g + bit));
            }
        }
    }
    // Room for each possible bit and eight places more. Only the first n are compared; what lies
    // behind them is dropped by the resize.
    std::vector<std::uint32_t> places(words.size() * 64 + 8);
    const std::size_t n = ListMarks(GetParam(), words.data(), words.size(), places.data());
    places.resize(n);
    EXPECT_EQ(places, expected);
}

TEST(LineMarks, SseIsAlwaysThereAndTheActiveKernelIsSupported) {
    const auto kernels = SupportedMarkKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.front(), MarkKernel::Sse2);
    const MarkKernel active = ActiveMarkKernel();
    EXPECT_EQ(active, kernels.back()) << "the widest kernel is chosen";
    {
        // Holds for this block only: the destructor brings back the kernel that was active before.
        UseMarkKernel use(MarkKernel::Sse2);
        EXPECT_EQ(ActiveMarkKernel(), MarkKernel::Sse2);
    }
    EXPECT_EQ(ActiveMarkKernel(), active);
}

// begin and end come from two separate calls, so SupportedMarkKernels has to give the same
// underlying range each time. gtest takes only letters, digits and underscores in the names made
// here.
INSTANTIATE_TEST_SUITE_P(Kernels, LineMarks, ::testing::ValuesIn(SupportedMarkKernels().begin(),
                                                               SupportedMarkKernels().end()),
                         [](const auto& param_info) { return MarkKernelName(param_info.param); });

}  // namespace
}  // namespace quire
