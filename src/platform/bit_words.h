#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace quire {

// Runs of bits kept 64 to a word, bit i being bit i % 64 of word i / 64, as marks and flags
// of a text's bytes are: the questions a reader asks of a stretch of them.

inline constexpr std::size_t kNoBit = static_cast<std::size_t>(-1);

inline bool TestBit(const std::uint64_t* words, std::size_t at) {
    return ((words[at >> 6] >> (at & 63)) & 1u) != 0;
}

namespace bit_words_detail {

// The set bits of a word. The processors that SSE2 stands for need not have a popcount
// instruction, and the library's routine for it costs a call a word: this is a few steps.
inline unsigned Ones(std::uint64_t x) {
#if defined(__POPCNT__)
    return static_cast<unsigned>(__builtin_popcountll(x));
#else
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
#endif
}

// The bits of word w that lie in [from, to).
inline std::uint64_t InRange(std::uint64_t bits, std::size_t w, std::size_t from, std::size_t to) {
    if (w * 64 < from) {
        bits &= ~std::uint64_t{0} << (from & 63);
    }
    if (to < w * 64 + 64) {
        bits &= (std::uint64_t{1} << (to & 63)) - 1;
    }
    return bits;
}

}  // namespace bit_words_detail

// The set bits of a word.
inline std::size_t OnesIn(std::uint64_t word) {
    return bit_words_detail::Ones(word);
}

// Walks the set bits of [from, to) in order, passing over as many as asked at a time.
class SetBitWalk {
  public:
    SetBitWalk(const std::uint64_t* words, std::size_t from, std::size_t to)
        : words_(words), from_(from), to_(to), word_(from >> 6) {
        bits_ = from < to ? bit_words_detail::InRange(words[word_], word_, from, to) : 0;
    }

    // Passes over skip set bits and gives the place of the one after them, which is passed
    // over too; kNoBit when the range holds no more.
    std::size_t Next(std::size_t skip) {
        for (;;) {
            const std::size_t here = bit_words_detail::Ones(bits_);
            if (skip < here) {
                std::uint64_t bits = bits_;
                unsigned base = 0;
                // Halves, then bits: at most 3 + 7 steps, whatever the place.
                for (unsigned width = 32; width >= 8; width /= 2) {
                    const std::uint64_t low = bits & ((std::uint64_t{1} << width) - 1);
                    const std::size_t in_low = bit_words_detail::Ones(low);
                    if (skip >= in_low) {
                        skip -= in_low;
                        bits >>= width;
                        base += width;
                    } else {
                        bits = low;
                    }
                }
                for (; skip > 0; --skip) {
                    bits &= bits - 1;
                }
                const unsigned bit = base + static_cast<unsigned>(std::countr_zero(bits));
                bits_ &= ~((std::uint64_t{2} << bit) - 1);
                return word_ * 64 + bit;
            }
            skip -= here;
            ++word_;
            if (word_ * 64 >= to_) {
                bits_ = 0;
                return kNoBit;
            }
            bits_ = bit_words_detail::InRange(words_[word_], word_, from_, to_);
        }
    }

  private:
    const std::uint64_t* words_;
    std::size_t from_;
    std::size_t to_;
    std::size_t word_;
    std::uint64_t bits_;  // the bits of word_ not passed over yet
};

}  // namespace quire
