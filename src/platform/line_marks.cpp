/*
 * Marks the line feed, 0x1A and zero bytes of a text as set bits, one 64-bit word for each 64
 * bytes, and turns such words into a list of byte positions. MarkBlock fills the words and
 * ListMarks then reads them, each in an SSE2 or an AVX2 form that gives the same result. The
 * caller passes the kernel to both; ActiveMarkKernel supplies the widest one supported, unless a
 * UseMarkKernel object has put another choice in the shared atomic.
 */
#include "platform/line_marks.h"

#include <array>
#include <atomic>
#include <bit>

#include <immintrin.h>

namespace quire {

namespace {

constexpr char kCtrlZ = 0x1A;

// Bit i of the result stands for bytes[i]. The 64 bytes are taken 16 at a time with unaligned
// loads, so bytes may start at any address, but all 64 must be readable.
std::uint64_t MarkGroupSse2(const unsigned char* bytes) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
    const __m128i nul = _mm_setzero_si128();
    std::uint64_t word = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, ctrl_z)), _mm_cmpeq_epi8(v, nul));
        // Widened to 64 bits before the shift, as the last part goes to bits 48 to 63. A line feed
        // at byte 35 is bit 3 of part 2, and so bit 35 of the word.
        word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit)))
                << (16 * part);
    }
    return word;
}

void MarkSse2(const unsigned char* bytes, std::size_t groups, std::uint64_t* marks) {
    for (std::size_t g = 0; g < groups; ++g) {
        marks[g] = MarkGroupSse2(bytes + 64 * g);
    }
}

__attribute__((target("avx2"))) std::uint64_t MarkHalfAvx2(const unsigned char* at) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i hit = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCtrlZ))),
        _mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
    // The mask is negative as an int when byte 31 is marked. Going through uint32_t keeps the sign
    // from spreading into the upper 32 bits, which would mark bytes of the other half.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hit)));
}

__attribute__((target("avx2"))) void MarkAvx2(const unsigned char* bytes, std::size_t groups,
                                              std::uint64_t* marks) {
    for (std::size_t g = 0; g < groups; ++g) {
        const unsigned char* at = bytes + 64 * g;
        marks[g] = MarkHalfAvx2(at) | MarkHalfAvx2(at + 32) << 32;
    }
}

// Four places are written at a time whatever a word holds, so that the words of a block cost
// alike: a line of text is seldom shorter than sixteen bytes.
constexpr std::size_t kAtOnce = 4;
// Writes the positions in ascending order and returns how many there are. Since places are written
// in fours, the array needs room for up to four entries past the returned count. count_of must
// give the exact number of set bits, as it decides where the next word's places go.
template <class Count>
std::size_t ListMarksWith(const std::uint64_t* marks, std::size_t words, std::uint32_t* places,
                          Count count_of) {
    std::size_t n = 0;
    for (std::size_t g = 0; g < words; ++g) {
        std::uint64_t word = marks[g];
        // Positions are 32 bits wide and count from the first word given, so a caller working
        // block by block has to add the block's own start.
        const auto base = static_cast<std::uint32_t>(64 * g);
        const std::size_t count = count_of(word);
        // At least once: a word without marks writes places that the next one overwrites,
        // which costs less than a branch that goes either way.
        std::size_t done = 0;
        do {
            for (std::size_t i = 0; i < kAtOnce; ++i) {
                // When no bits are left, countr_zero gives 64 and word stays 0, so the spare
                // writes are harmless filler. With 5 marks, two rounds write 8 places, n moves on
                // by 5, and the next word overwrites the last 3.
                places[n + done + i] = base + static_cast<std::uint32_t>(std::countr_zero(word));
                word &= word - 1;
            }
            done += kAtOnce;
        } while (done < count);
        n += count;
    }
    return n;
}

std::size_t ListMarksSse2(const std::uint64_t* marks, std::size_t words, std::uint32_t* places) {
    return ListMarksWith(marks, words, places, [](std::uint64_t word) {
        // The bit count without the POPCNT instruction, which SSE2 alone does not promise.
        word = word - ((word >> 1) & 0x5555555555555555ULL);
        word = (word & 0x3333333333333333ULL) + ((word >> 2) & 0x3333333333333333ULL);
        word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        // The multiplication adds the eight byte counts into the top byte; their sum is at most
        // 64, so it fits.
        return static_cast<std::size_t>((word * 0x0101010101010101ULL) >> 56);
    });
}

__attribute__((target("avx2,popcnt,bmi"))) std::size_t ListMarksAvx2(const std::uint64_t* marks,
                                                                     std::size_t words,
                                                                     std::uint32_t* places) {
    return ListMarksWith(marks, words, places, [](std::uint64_t word) {
        return static_cast<std::size_t>(__builtin_popcountll(word));
    });
}

// The kernels stand from narrowest to widest and count cuts the list short, so the last supported
// one is the default choice.
struct Supported {
    std::array<MarkKernel, 2> kernels{MarkKernel::Sse2, MarkKernel::Avx2};
    std::size_t count = 1;
};

const Supported& Kernels() {
    // Worked out on the first call and kept for the whole run, so spans into it stay valid.
    static const Supported supported = [] {
        Supported s;
        __builtin_cpu_init();
        s.count = __builtin_cpu_supports("avx2") ? 2 : 1;
        return s;
    }();
    return supported;
}

// -1: the processor's own choice.
std::atomic<int> chosen{-1};

}  // namespace

std::span<const MarkKernel> SupportedMarkKernels() {
    const Supported& s = Kernels();
    return std::span<const MarkKernel>(s.kernels.data(), s.count);
}

const char* MarkKernelName(MarkKernel kernel) {
    return kernel == MarkKernel::Avx2 ? "Avx2" : "Sse2";
}

MarkKernel ActiveMarkKernel() {
    // Relaxed order is enough, as no other data is published through this value.
    const int c = chosen.load(std::memory_order_relaxed);
    return c >= 0 ? static_cast<MarkKernel>(c) : SupportedMarkKernels().back();
}

// The choice holds for the whole process, not just this thread. The earlier value is kept and put
// back at the end, so nested objects must end in reverse order.
UseMarkKernel::UseMarkKernel(MarkKernel kernel)
    : before_(chosen.exchange(static_cast<int>(kernel))) {}

UseMarkKernel::~UseMarkKernel() {
    chosen.store(before_);
}

// Reads exactly 64 * groups bytes and writes groups words; a shorter tail must be padded by the
// caller. The kernel must be one the processor supports, since it is not checked here.
void MarkBlock(MarkKernel kernel, const unsigned char* bytes, std::size_t groups,
               std::uint64_t* marks) {
    if (kernel == MarkKernel::Avx2) {
        MarkAvx2(bytes, groups, marks);
    } else {
        MarkSse2(bytes, groups, marks);
    }
}

std::size_t ListMarks(MarkKernel kernel, const std::uint64_t* marks, std::size_t words,
                      std::uint32_t* places) {
    return kernel == MarkKernel::Avx2 ? ListMarksAvx2(marks, words, places)
                                      : ListMarksSse2(marks, words, places);
}

}  // namespace quire
