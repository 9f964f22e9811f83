#include "index/phrase_matcher.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "platform/ascii.h"

namespace quire {

namespace {

// The most phrases a line may have compared in full before it goes to the automaton.
constexpr int kMostCompared = 64;

// The most phrases filed under one window while others of them have windows to spare.
constexpr std::size_t kMostFiled = 4;

// Window widths: the bytes one load takes, for the long phrases and the short ones.
constexpr std::size_t kWindow = 8;
constexpr std::size_t kWideWindow = 12;
constexpr std::size_t kOpening = 4;

// The long phrases past which the longest of them have wide windows.
constexpr std::size_t kManyLong = 500;

// The longest steps between the places looked at: past these a step saves little more of a
// line's eighty bytes, and each window more fills the tables.
constexpr std::size_t kMostShortStep = 4;
constexpr std::size_t kMostLongStep = 8;


std::uint64_t Load64(const unsigned char* at) {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

std::uint32_t Load32(const unsigned char* at) {
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

std::uint16_t Load16(const unsigned char* at) {
    std::uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The first `length` (at most 8) bytes of a key.
std::uint64_t Mask(std::size_t length) {
    return length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
}

// The bytes of a phrase of at most 8 bytes as a key, zero above.
std::uint64_t KeyOf(std::string_view bytes) {
    std::uint64_t key = 0;
    std::memcpy(&key, bytes.data(), std::min(bytes.size(), sizeof key));
    return key;
}

// The hashes both kernels compute, in 32 bits, which AVX2 multiplies eight at a time: of the
// four bytes of a short phrase's window, and of the two halves of a long one's, with a second
// one for the filter's second bit.
constexpr std::uint32_t kOpeningMul = 0x9E3779B1u;
constexpr std::uint32_t kLowMul = 0x85EBCA77u;
constexpr std::uint32_t kHighMul = 0xC2B2AE3Du;
constexpr std::uint32_t kSecondMul = 0x27D4EB2Fu;
constexpr std::uint32_t kThirdMul = 0x165667B1u;

std::uint32_t OpeningSlot(std::uint32_t four, unsigned shift) {
    return (four * kOpeningMul) >> shift;
}

std::uint32_t WindowHash(std::uint64_t low, std::uint32_t high) {
    return static_cast<std::uint32_t>(low) * kLowMul +
           static_cast<std::uint32_t>(low >> 32) * kHighMul + high * kThirdMul;
}

// Whether the filter of 32-bit words lets a hash through: both its bits set.
bool Passes(const std::uint32_t* bits, std::uint32_t hash, unsigned shift) {
    const std::uint32_t bit = hash >> shift;
    const std::uint32_t word = bits[bit >> 5];
    return ((word >> (bit & 31)) & (word >> ((hash * kSecondMul) >> 27)) & 1) != 0;
}

std::uint64_t KeySlot(std::uint64_t key, unsigned shift) {
    return ((key ^ (key >> 29)) * 0xBF58476D1CE4E5B9u) >> shift;
}

// log2 of the smallest power of two of at least n, and at least `least`.
unsigned Log2Ceil(std::size_t n, unsigned least) {
    return std::max(least, static_cast<unsigned>(std::bit_width(std::max<std::size_t>(n, 2) - 1)));
}

// Lower-cases the ASCII capitals of n bytes in place, 16 at a time: bytes + n rounded up to
// 16 must be writable.
void FoldInPlace(unsigned char* bytes, std::size_t n) {
    const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i bit = _mm_set1_epi8(0x20);
    for (std::size_t at = 0; at < n; at += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + at);
        const __m128i v = _mm_loadu_si128(p);
        const __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(v, shift), limit);
        _mm_storeu_si128(p, _mm_or_si128(v, _mm_and_si128(upper, bit)));
    }
}

// The longest run of bytes other than blanks in a window: a window across word ends is rarer
// in text than one inside a word, whatever the words.
std::size_t LongestRun(std::string_view window) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (const char c : window) {
        run = c == ' ' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// A phrase of 4 to 8 bytes is filed under some of its four-byte windows: the pairs of its
// length and the window's offset, numbered.
constexpr struct {
    std::size_t length;
    std::size_t offset;
} kCombos[] = {{4, 0}, {5, 0}, {5, 1}, {6, 0}, {6, 1}, {6, 2}, {7, 0}, {7, 1},
               {7, 2}, {7, 3}, {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}};

unsigned Combo(std::size_t length, std::size_t offset) {
    // Lengths 4 to 8 have 1 to 5 offsets: the pairs of length L begin at (L-4)(L-3)/2.
    return static_cast<unsigned>((length - 4) * (length - 3) / 2 + offset);
}

// Every step-th place of a line is looked at: a phrase filed under `step` windows in a row
// always has one of them there. The longest step, a power of two, that the phrase with the
// fewest windows allows.
std::size_t StepFor(std::size_t fewest_windows, std::size_t most) {
    return std::bit_floor(std::min(fewest_windows, most));
}

// How rare a byte is in English text, about -10 ln of its share: the letters by their
// frequency, a blank at about one byte in six, other bytes rarer than any letter.
int Rarity(char c) {
    static constexpr int kLetters[26] = {27, 44, 38, 33, 23, 40, 41, 30, 29, 67, 50, 34, 39,
                                         29, 28, 42, 71, 30, 30, 26, 38, 48, 39, 67, 41, 75};
    if (c >= 'a' && c <= 'z') {
        return kLetters[c - 'a'];
    }
    return c == ' ' ? 17 : 62;
}

// How likely text holds a run of `step` windows of `width` bytes from `start`, as far as the
// phrase alone tells, lower being rarer: first by the longest run of letters in them (a
// window across word ends is rare whatever the words), then by the rarity of their bytes.
std::size_t RunWeight(std::string_view phrase, std::size_t start, std::size_t width,
                      std::size_t step) {
    const std::string_view run = phrase.substr(start, width + step - 1);
    int rarity = 0;
    for (const char c : run) {
        rarity += Rarity(c);
    }
    // The rarity of at most 15 bytes stays below 1,200.
    return LongestRun(run) * 2000 + static_cast<std::size_t>(1200 - std::min(rarity, 1200));
}

// The starts of a phrase's runs of `step` windows, best first.
std::vector<std::uint32_t> RunsByRank(std::string_view phrase, std::size_t width,
                                      std::size_t step) {
    std::vector<std::uint32_t> starts(phrase.size() - width - step + 2);
    std::vector<std::size_t> weights(starts.size());
    for (std::uint32_t o = 0; o < starts.size(); ++o) {
        starts[o] = o;
        weights[o] = RunWeight(phrase, o, width, step);
    }
    std::sort(starts.begin(), starts.end(), [&](std::uint32_t a, std::uint32_t b) {
        return weights[a] != weights[b] ? weights[a] < weights[b] : a < b;
    });
    return starts;
}

// The best of them.
std::uint32_t BestRun(std::string_view phrase, std::size_t width, std::size_t step) {
    std::uint32_t best = 0;
    std::size_t weight = RunWeight(phrase, 0, width, step);
    for (std::uint32_t o = 1; o + width + step - 1 <= phrase.size(); ++o) {
        if (const std::size_t w = RunWeight(phrase, o, width, step); w < weight) {
            best = o;
            weight = w;
        }
    }
    return best;
}

}  // namespace

PhraseMatcher::Window PhraseMatcher::WindowAt(const unsigned char* at, std::size_t width) {
    return Window{Load64(at), width > 8 ? Load32(at + 8) : 0};
}

std::size_t PhraseMatcher::GroupSlot(const Window& window, unsigned shift) {
    return KeySlot(window.low ^ (std::uint64_t{window.high} << 21 | window.high), shift);
}

PhraseMatcher::PhraseMatcher(const std::vector<NameNode>& phrases, Way way, MarkKernel kernel)
    : way_(way), kernel_(kernel) {
    starts_.push_back(0);
    for (const NameNode& entry : phrases) {
        const std::string folded = AsciiLowered(entry.text.substr(0, entry.text.find('\0')));
        if (folded.empty()) {
            any_empty_ = true;
        } else if (folded.size() == 1) {
            singles_[static_cast<unsigned char>(folded[0])] = true;
            has_singles_ = true;
        } else {
            text_ += folded;
            starts_.push_back(static_cast<std::uint32_t>(text_.size()));
        }
    }
    const auto count = static_cast<std::uint32_t>(starts_.size() - 1);
    std::size_t keyed = 0;
    std::vector<std::uint32_t> short_phrases;
    std::vector<std::uint32_t> long_phrases;
    std::size_t fewest_short = kMostShortStep;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t length = Phrase(i).size();
        keyed += length >= 3 && length <= kWindow ? 1 : 0;
        if (length >= kOpening && length <= kWindow) {
            short_phrases.push_back(i);
            fewest_short = std::min(fewest_short, length - kOpening + 1);
        } else if (length > kWindow) {
            long_phrases.push_back(i);
        }
    }
    if (keyed > 0) {
        const unsigned log2 = Log2Ceil(keyed * 2, 4);
        key_shift_ = 64 - log2;
        keys_.assign(std::size_t{1} << log2, 0);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view p = Phrase(i);
        if (p.size() <= 3) {
            pairs_.resize(std::size_t{1} << 16, 0);
            pairs_[Load16(reinterpret_cast<const unsigned char*>(p.data()))] |=
                p.size() == 2 ? 1 : 2;
        }
        if (p.size() >= 3 && p.size() <= kWindow) {
            AddKey(KeyOf(p));
        }
    }
    FileShort(short_phrases, StepFor(fewest_short, kMostShortStep));
    // Many phrases share the text's words, and eight bytes of two of them often stand in it:
    // the phrases long enough have twelve-byte windows then, a second pass over the line's
    // places costing less than the phrases the longer windows keep from being compared.
    std::vector<std::uint32_t> longest;
    if (long_phrases.size() >= kManyLong) {
        std::erase_if(long_phrases, [&](std::uint32_t i) {
            if (Phrase(i).size() > kWideWindow) {
                longest.push_back(i);
                return true;
            }
            return false;
        });
    }
    tiers_[0].width = kWindow;
    tiers_[1].width = kWideWindow;
    FileLong(long_phrases, tiers_[0]);
    FileLong(longest, tiers_[1]);
    if (way_ == Way::kAutomaton) {
        Automaton();
    }
}

void PhraseMatcher::FileShort(const std::vector<std::uint32_t>& short_phrases,
                              std::size_t step) {
    if (short_phrases.empty()) {
        return;
    }
    short_step_ = step;
    // Some 64 bits per window in a filter read at every place looked at, and a quarter as
    // many slots of the lengths and offsets filed there, read where the filter lets a place
    // through.
    const unsigned log2_bits = std::min(Log2Ceil(short_phrases.size() * step * 64, 12), 22u);
    opening_shift_ = 32 - log2_bits;
    opening_bits_.assign(std::size_t{1} << (log2_bits - 5), 0);
    openings_.assign(std::size_t{1} << (log2_bits - 2), 0);
    for (const std::uint32_t i : short_phrases) {
        const std::string_view p = Phrase(i);
        const auto* bytes = reinterpret_cast<const unsigned char*>(p.data());
        const std::uint32_t start = BestRun(p, kOpening, step);
        for (std::size_t offset = start; offset < start + step; ++offset) {
            const std::uint32_t bit = OpeningSlot(Load32(bytes + offset), opening_shift_);
            opening_bits_[bit >> 5] |= std::uint32_t{1} << (bit & 31);
            openings_[bit >> 2] |= static_cast<std::uint16_t>(1u << Combo(p.size(), offset));
        }
    }
}

std::string_view PhraseMatcher::Phrase(std::uint32_t index) const {
    return std::string_view(text_).substr(starts_[index], starts_[index + 1] - starts_[index]);
}

void PhraseMatcher::AddKey(std::uint64_t key) {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t slot = KeySlot(key, key_shift_);; slot = (slot + 1) & mask) {
        if (keys_[slot] == key) {
            return;
        }
        if (keys_[slot] == 0) {
            keys_[slot] = key;
            return;
        }
    }
}

bool PhraseMatcher::HasKey(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t slot = KeySlot(key, key_shift_); keys_[slot] != 0; slot = (slot + 1) & mask) {
        if (keys_[slot] == key) {
            return true;
        }
    }
    return false;
}

// Each long phrase is filed under its best run of windows; where more than a few share a
// window, the later of them move to their next best run, for a few rounds: a window crowds
// only where its phrases have no other.
void PhraseMatcher::FileLong(const std::vector<std::uint32_t>& long_phrases, Tier& tier) {
    if (long_phrases.empty()) {
        return;
    }
    const std::size_t width = tier.width;
    std::size_t fewest = kMostLongStep;
    for (const std::uint32_t i : long_phrases) {
        fewest = std::min(fewest, Phrase(i).size() - width + 1);
    }
    const std::size_t step = StepFor(fewest, kMostLongStep);
    tier.step = step;
    struct Choice {
        std::uint64_t order;  // the window hashed: sorting by it brings equal windows together
        Window window;
        std::uint32_t phrase;  // in long_phrases
        std::uint32_t offset;
    };
    auto window_at = [&](std::uint32_t phrase, std::size_t offset) {
        return WindowAt(
            reinterpret_cast<const unsigned char*>(Phrase(long_phrases[phrase]).data()) + offset,
            width);
    };
    // Each phrase's run: its start, and the rank it has among the phrase's runs once it moved.
    std::vector<std::uint32_t> run(long_phrases.size());
    std::vector<std::uint32_t> rank(long_phrases.size(), 0);
    std::vector<std::vector<std::uint32_t>> ranked(long_phrases.size());
    for (std::uint32_t i = 0; i < long_phrases.size(); ++i) {
        run[i] = BestRun(Phrase(long_phrases[i]), width, step);
    }
    std::vector<Choice> choices;
    auto by_window = [](const Choice& a, const Choice& b) {
        if (a.order != b.order) {
            return a.order < b.order;
        }
        return a.window != b.window ? a.window < b.window : a.phrase < b.phrase;
    };
    auto add_run = [&](std::vector<Choice>& to, std::uint32_t i) {
        for (std::uint32_t offset = run[i]; offset < run[i] + step; ++offset) {
            const Window window = window_at(i, offset);
            to.push_back(Choice{GroupSlot(window, 0), window, i, offset});
        }
    };
    choices.reserve(long_phrases.size() * step);
    for (std::uint32_t i = 0; i < long_phrases.size(); ++i) {
        add_run(choices, i);
    }
    std::sort(choices.begin(), choices.end(), by_window);
    std::vector<char> moving(long_phrases.size(), 0);
    for (int round = 0; round < 2; ++round) {
        std::vector<std::uint32_t> moved;
        for (std::size_t begin = 0; begin < choices.size();) {
            std::size_t end = begin;
            while (end < choices.size() && choices[end].window == choices[begin].window) {
                ++end;
            }
            for (std::size_t j = begin + kMostFiled; j < end; ++j) {
                const std::uint32_t i = choices[j].phrase;
                if (moving[i] != 0) {
                    continue;  // each phrase moves once a round
                }
                if (ranked[i].empty()) {
                    ranked[i] = RunsByRank(Phrase(long_phrases[i]), width, step);
                }
                // The next run that lacks the crowded window.
                std::uint32_t next = rank[i] + 1;
                while (next < ranked[i].size() && choices[j].offset >= ranked[i][next] &&
                       choices[j].offset < ranked[i][next] + step) {
                    ++next;
                }
                if (next < ranked[i].size()) {
                    rank[i] = next;
                    run[i] = ranked[i][next];
                    moving[i] = 1;
                    moved.push_back(i);
                }
            }
            begin = end;
        }
        if (moved.empty()) {
            break;
        }
        // Only the moved phrases' windows are sorted again, and merged with the others.
        std::erase_if(choices, [&](const Choice& c) { return moving[c.phrase] != 0; });
        std::vector<Choice> fresh;
        for (const std::uint32_t i : moved) {
            add_run(fresh, i);
            moving[i] = 0;
        }
        std::sort(fresh.begin(), fresh.end(), by_window);
        std::vector<Choice> merged;
        merged.reserve(choices.size() + fresh.size());
        std::merge(choices.begin(), choices.end(), fresh.begin(), fresh.end(),
                   std::back_inserter(merged), by_window);
        choices.swap(merged);
    }
    std::size_t windows = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        windows += i == 0 || choices[i].window != choices[i - 1].window ? 1 : 0;
    }
    // Some 32 bits per window, two of them set in one word, let a few places in a thousand
    // through by chance while the filter stays within the processor's nearer caches.
    const unsigned log2_bits = std::min(Log2Ceil(windows * 32, 12), 28u);
    tier.bloom_shift = 32 - log2_bits;
    tier.bloom.assign(std::size_t{1} << (log2_bits - 5), 0);
    const unsigned log2_groups = Log2Ceil(windows * 3 / 2, 4);
    tier.group_shift = 64 - log2_groups;
    tier.groups.assign(std::size_t{1} << log2_groups, Group{});
    tier.filed.reserve(choices.size());
    const std::size_t mask = tier.groups.size() - 1;
    for (std::size_t i = 0; i < choices.size();) {
        const Window window = choices[i].window;
        const auto begin = static_cast<std::uint32_t>(tier.filed.size());
        for (; i < choices.size() && choices[i].window == window; ++i) {
            tier.filed.push_back(Filed{long_phrases[choices[i].phrase], choices[i].offset});
        }
        const std::uint32_t h = WindowHash(window.low, window.high);
        const std::uint32_t bit = h >> tier.bloom_shift;
        tier.bloom[bit >> 5] |= std::uint32_t{1} << (bit & 31);
        tier.bloom[bit >> 5] |= std::uint32_t{1} << ((h * kSecondMul) >> 27);
        std::size_t slot = GroupSlot(window, tier.group_shift);
        while (tier.groups[slot].begin != tier.groups[slot].end) {
            slot = (slot + 1) & mask;
        }
        tier.groups[slot] =
            Group{window, begin, static_cast<std::uint32_t>(tier.filed.size())};
    }
}

const PhraseAutomaton& PhraseMatcher::Automaton() const {
    std::call_once(automaton_built_, [this] {
        std::vector<std::string> folded;
        folded.reserve(starts_.size() - 1);
        for (std::uint32_t i = 0; i + 1 < starts_.size(); ++i) {
            folded.emplace_back(Phrase(i));
        }
        automaton_ = std::make_unique<PhraseAutomaton>(folded);
        built_.store(automaton_.get(), std::memory_order_release);
    });
    return *automaton_;
}

bool PhraseMatcher::FindsAny(std::string_view text) const {
    if (text.empty()) {
        return false;
    }
    if (any_empty_) {
        return true;
    }
    // The line folded, with room to load a word at every place and to fold 16 bytes at a time.
    constexpr std::size_t kRoom = 256;
    constexpr std::size_t kPast = 64;  // what a kernel reads past the end: zeros
    alignas(32) unsigned char room[kRoom + kPast];
    std::vector<unsigned char> heap;
    unsigned char* line = room;
    if (text.size() > kRoom) {
        heap.resize(text.size() + kPast);
        line = heap.data();
    }
    const std::size_t n = text.size();
    std::memcpy(line, text.data(), n);
    std::memset(line + n, 0, kPast);
    FoldInPlace(line, n);
    if (has_singles_) {
        for (std::size_t i = 0; i < n; ++i) {
            if (singles_[line[i]]) {
                return true;
            }
        }
    }
    if (way_ == Way::kAutomaton) {
        return starts_.size() > 1 && Automaton().FindsAny(text);
    }
    const bool avx2 = kernel_ == MarkKernel::Avx2;
    if (FindsPairs(line, n) ||
        (!openings_.empty() && (avx2 ? FindsShortAvx2(line, n) : FindsShort(line, n)))) {
        return true;
    }
    int compared = 0;
    for (const Tier& tier : tiers_) {
        if (tier.bloom.empty()) {
            continue;
        }
        const Found found =
            avx2 ? FindsLongAvx2(tier, line, n, compared) : FindsLong(tier, line, n, compared);
        if (found == Found::kYes) {
            return true;
        }
        if (found == Found::kCrowded) {
            return Automaton().FindsAny(text);
        }
    }
    return false;
}

bool PhraseMatcher::FindsPairs(const unsigned char* line, std::size_t n) const {
    if (pairs_.empty()) {
        return false;
    }
    for (std::size_t p = 0; p + 2 <= n; ++p) {
        if (const std::uint8_t marks = pairs_[Load16(line + p)]; marks != 0) {
            if ((marks & 1) != 0 ||
                (p + 3 <= n && HasKey(Load64(line + p) & Mask(3)))) {
                return true;
            }
        }
    }
    return false;
}

bool PhraseMatcher::ShortAt(const unsigned char* line, std::size_t n, std::size_t p,
                            unsigned combos) const {
    for (; combos != 0; combos &= combos - 1) {
        const auto [length, offset] = kCombos[std::countr_zero(combos)];
        if (offset <= p && p - offset + length <= n &&
            HasKey(Load64(line + p - offset) & Mask(length))) {
            return true;
        }
    }
    return false;
}

PhraseMatcher::Found PhraseMatcher::LongAt(const Tier& tier, const unsigned char* line,
                                           std::size_t n, std::size_t p, int& compared) const {
    const Window window = WindowAt(line + p, tier.width);
    const std::size_t mask = tier.groups.size() - 1;
    for (std::size_t slot = GroupSlot(window, tier.group_shift);
         tier.groups[slot].begin != tier.groups[slot].end; slot = (slot + 1) & mask) {
        const Group& group = tier.groups[slot];
        if (group.window != window) {
            continue;
        }
        for (std::uint32_t f = group.begin; f < group.end; ++f) {
            const Filed& filed = tier.filed[f];
            const std::string_view phrase = Phrase(filed.phrase);
            if (filed.offset > p || p - filed.offset + phrase.size() > n) {
                continue;
            }
            if (++compared > kMostCompared) {
                return Found::kCrowded;
            }
            if (std::memcmp(line + p - filed.offset, phrase.data(), phrase.size()) == 0) {
                return Found::kYes;
            }
        }
        break;
    }
    return Found::kNo;
}

// The places of the line, every short_step_-th: the four bytes at each may be a short
// phrase's window. The tables' sizes are held in registers.
bool PhraseMatcher::FindsShort(const unsigned char* line, std::size_t n) const {
    const std::uint32_t* const bits = opening_bits_.data();
    const unsigned shift = opening_shift_;
    const std::size_t step = short_step_;
    for (std::size_t p = 0; p + kOpening <= n; p += step) {
        const std::uint32_t bit = OpeningSlot(Load32(line + p), shift);
        if (((bits[bit >> 5] >> (bit & 31)) & 1) != 0 &&
            ShortAt(line, n, p, openings_[bit >> 2])) [[unlikely]] {
            return true;
        }
    }
    return false;
}

// The places of the line, every tier.step-th: the bytes at each may be a long phrase's
// window.
PhraseMatcher::Found PhraseMatcher::FindsLong(const Tier& tier, const unsigned char* line,
                                              std::size_t n, int& compared) const {
    const std::uint32_t* const bloom = tier.bloom.data();
    const unsigned shift = tier.bloom_shift;
    const std::size_t step = tier.step;
    const std::size_t width = tier.width;
    for (std::size_t p = 0; p + width <= n; p += step) {
        const std::uint32_t high = width > 8 ? Load32(line + p + 8) : 0;
        if (Passes(bloom, WindowHash(Load64(line + p), high), shift)) [[unlikely]] {
            if (const Found found = LongAt(tier, line, n, p, compared); found != Found::kNo) {
                return found;
            }
        }
    }
    return Found::kNo;
}

namespace {

// The four bytes at offsets 0, step, 2 step and 3 step of each 128-bit half, as 32-bit lanes.
__attribute__((target("avx2"))) __m256i Fours(const unsigned char* low, const unsigned char* high,
                                              std::size_t step) {
    const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                                              reinterpret_cast<const __m128i*>(low));
    const __m256i one = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6,  //
                                         0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6);
    const __m256i two = _mm256_setr_epi8(0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 9,  //
                                         0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 9);
    return _mm256_shuffle_epi8(bytes, step == 1 ? one : two);
}

// The lanes whose hash both bits of the filter let through (the second bit only where
// `second` is set), as 8 bits.
__attribute__((target("avx2"))) unsigned PassingLanes(const std::uint32_t* bits, __m256i hash,
                                                      unsigned shift, bool second) {
    const __m256i bit = _mm256_srl_epi32(hash, _mm_cvtsi32_si128(static_cast<int>(shift)));
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits),
                                                 _mm256_srli_epi32(bit, 5), 4);
    const __m256i low = _mm256_set1_epi32(31);
    __m256i on = _mm256_srlv_epi32(words, _mm256_and_si256(bit, low));
    if (second) {
        const __m256i other =
            _mm256_srli_epi32(_mm256_mullo_epi32(hash, _mm256_set1_epi32(static_cast<int>(kSecondMul))), 27);
        on = _mm256_and_si256(on, _mm256_srlv_epi32(words, other));
    }
    on = _mm256_slli_epi32(on, 31);
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(on)));
}

}  // namespace

// Eight places at a time, at steps of 1 or 2; longer steps leave the scalar loop little to do.
// The line is readable 64 bytes past its end, and a place found past it is no match: the
// checks behind the filter hold every phrase within the line.
__attribute__((target("avx2"))) bool PhraseMatcher::FindsShortAvx2(const unsigned char* line,
                                                                    std::size_t n) const {
    const std::size_t step = short_step_;
    if (step > 2) {
        return FindsShort(line, n);
    }
    const __m256i mul = _mm256_set1_epi32(static_cast<int>(kOpeningMul));
    for (std::size_t p = 0; p + kOpening <= n; p += 8 * step) {
        const __m256i hash = _mm256_mullo_epi32(Fours(line + p, line + p + 4 * step, step), mul);
        for (unsigned lanes = PassingLanes(opening_bits_.data(), hash, opening_shift_, false);
             lanes != 0; lanes &= lanes - 1) [[unlikely]] {
            const std::size_t at = p + step * static_cast<std::size_t>(std::countr_zero(lanes));
            const std::uint32_t bit = OpeningSlot(Load32(line + at), opening_shift_);
            if (at + kOpening <= n && ShortAt(line, n, at, openings_[bit >> 2])) {
                return true;
            }
        }
    }
    return false;
}

__attribute__((target("avx2"))) PhraseMatcher::Found PhraseMatcher::FindsLongAvx2(
    const Tier& tier, const unsigned char* line, std::size_t n, int& compared) const {
    const std::size_t step = tier.step;
    if (step > 2) {
        return FindsLong(tier, line, n, compared);
    }
    const std::size_t width = tier.width;
    const __m256i low_mul = _mm256_set1_epi32(static_cast<int>(kLowMul));
    const __m256i high_mul = _mm256_set1_epi32(static_cast<int>(kHighMul));
    const __m256i third_mul = _mm256_set1_epi32(static_cast<int>(kThirdMul));
    for (std::size_t p = 0; p + width <= n; p += 8 * step) {
        const __m256i low = Fours(line + p, line + p + 4 * step, step);
        const __m256i high = Fours(line + p + 4, line + p + 4 + 4 * step, step);
        __m256i hash = _mm256_add_epi32(_mm256_mullo_epi32(low, low_mul),
                                        _mm256_mullo_epi32(high, high_mul));
        if (width > 8) {
            const __m256i third = Fours(line + p + 8, line + p + 8 + 4 * step, step);
            hash = _mm256_add_epi32(hash, _mm256_mullo_epi32(third, third_mul));
        }
        for (unsigned lanes = PassingLanes(tier.bloom.data(), hash, tier.bloom_shift, true);
             lanes != 0; lanes &= lanes - 1) [[unlikely]] {
            const std::size_t at = p + step * static_cast<std::size_t>(std::countr_zero(lanes));
            if (at + width <= n) {
                if (const Found found = LongAt(tier, line, n, at, compared); found != Found::kNo) {
                    return found;
                }
            }
        }
    }
    return Found::kNo;
}

std::size_t PhraseMatcher::Bytes() const {
    std::size_t bytes = text_.capacity() + starts_.capacity() * sizeof(std::uint32_t) +
                        pairs_.capacity() + openings_.capacity() * sizeof(std::uint16_t) +
                        opening_bits_.capacity() * sizeof(std::uint32_t) +
                        keys_.capacity() * sizeof(std::uint64_t) +
                        0;
    for (const Tier& tier : tiers_) {
        bytes += tier.bloom.capacity() * sizeof(std::uint32_t) +
                 tier.groups.capacity() * sizeof(Group) + tier.filed.capacity() * sizeof(Filed);
    }
    if (const PhraseAutomaton* built = built_.load(std::memory_order_acquire); built != nullptr) {
        bytes += built->Bytes();
    }
    return bytes;
}

}  // namespace quire
