#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "index/filters.h"
#include "index/phrase_automaton.h"
#include "platform/line_marks.h"

namespace quire {

// Whether any phrase of the excluded-phrase list occurs in a line, compared without regard to
// the case of the ASCII letters: the answer FindNoCase gives when each phrase is tried in
// turn, found in one pass over the line however long the list. Every article line is tested,
// often on several threads at once, so a line must cost little and a search writes nothing.
//
// The line is lower-cased once into a buffer; then its places are looked at by words of its
// bytes, a key found by one load and one multiplication (eight places at a time with AVX2):
// - a phrase of 9 bytes or more is filed under a run of its eight-byte windows, chosen to
//   span as short a run of letters as it holds (a window across word ends is rare in text
//   even when the phrase is made of the text's own words). With runs of s windows, every
//   s-th place is enough to meet one: s is the most the shortest such phrase allows, up to
//   8. A filter of two bits per window says whether a place may hold one, and only then are
//   the phrases filed under that window compared;
// - a phrase of 4 to 8 bytes is a key in itself, filed likewise under four-byte windows: a
//   filter, then a table of the lengths and offsets filed there, say which keys to look up;
// - three-byte and two-byte phrases by a table of every byte pair, one-byte ones of every byte.
// Where a line would have more than a few phrases compared in full, it is handed to an
// automaton that finds every phrase in one pass, built the first time one is needed: a line
// costs a bounded amount however much the phrases share with it.
class PhraseMatcher {
  public:
    // How a line is searched: by the keys, handing crowded lines to the automaton, or by the
    // automaton alone (which tests set against the other way).
    enum class Way { kKeyed, kAutomaton };

    // kernel: the processor's instructions the places are looked at with (AVX2 eight at a
    // time), the text stream's choice unless a test sets one.
    explicit PhraseMatcher(const std::vector<NameNode>& phrases, Way way = Way::kKeyed,
                           MarkKernel kernel = ActiveMarkKernel());
    PhraseMatcher(const PhraseMatcher&) = delete;
    PhraseMatcher& operator=(const PhraseMatcher&) = delete;

    // Whether FindNoCase(text, phrase) finds some phrase of the list: a phrase counts up to
    // its first NUL, and an empty text holds none, not even the empty phrase. The text must
    // hold no NUL. Safe to call from several threads at once.
    bool FindsAny(std::string_view text) const;

    // The bytes its tables take, the automaton's included once it is built.
    std::size_t Bytes() const;

  private:
    // A phrase of 9 bytes or more, filed under its window at offset.
    struct Filed {
        std::uint32_t phrase;
        std::uint32_t offset;
    };
    // The bytes of a window of 8 or 12 bytes, zero past its width.
    struct Window {
        std::uint64_t low = 0;
        std::uint32_t high = 0;
        friend auto operator<=>(const Window&, const Window&) = default;
    };
    // The phrases filed under one window, in filed; begin == end marks an empty slot.
    struct Group {
        Window window;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    // The long phrases looked for by windows of one width, at every step-th place: two bits
    // per window in one word of bloom, and the phrases by window in groups (open addressing
    // by hash).
    struct Tier {
        std::size_t width = 8;
        std::size_t step = 1;
        unsigned bloom_shift = 0;
        std::vector<std::uint32_t> bloom;
        unsigned group_shift = 0;
        std::vector<Group> groups;
        std::vector<Filed> filed;
    };
    enum class Found { kNo, kYes, kCrowded };

    std::string_view Phrase(std::uint32_t index) const;
    void FileShort(const std::vector<std::uint32_t>& short_phrases, std::size_t step);
    void FileLong(const std::vector<std::uint32_t>& long_phrases, Tier& tier);
    static Window WindowAt(const unsigned char* at, std::size_t width);
    static std::size_t GroupSlot(const Window& window, unsigned shift);
    void AddKey(std::uint64_t key);
    bool HasKey(std::uint64_t key) const;
    const PhraseAutomaton& Automaton() const;

    // The searches of a folded line of n bytes, readable 8 bytes past its end.
    bool FindsPairs(const unsigned char* line, std::size_t n) const;
    bool FindsShort(const unsigned char* line, std::size_t n) const;
    Found FindsLong(const Tier& tier, const unsigned char* line, std::size_t n,
                    int& compared) const;
    bool FindsShortAvx2(const unsigned char* line, std::size_t n) const;
    Found FindsLongAvx2(const Tier& tier, const unsigned char* line, std::size_t n,
                        int& compared) const;
    // Whether a short phrase filed under the window at p, by its combos, stands there.
    bool ShortAt(const unsigned char* line, std::size_t n, std::size_t p, unsigned combos) const;
    // Whether a long phrase filed under the window at p stands there; compared counts the
    // phrases compared in full in the line.
    Found LongAt(const Tier& tier, const unsigned char* line, std::size_t n, std::size_t p,
                 int& compared) const;

    Way way_;
    MarkKernel kernel_;
    bool any_empty_ = false;  // an empty phrase is in every non-empty text
    // The phrases of two bytes or more, folded and cut at their first NUL, end to end.
    std::string text_;
    std::vector<std::uint32_t> starts_;  // phrase i is text_[starts_[i], starts_[i + 1])

    bool has_singles_ = false;
    std::array<bool, 256> singles_{};  // one-byte phrases, by folded byte
    // By the two bytes at a place, in the machine's order: 1 if they are a phrase, 2 if a
    // three-byte phrase begins with them. Empty while there are no such phrases.
    std::vector<std::uint8_t> pairs_;
    // By the hashed four bytes at a place: whether a phrase of 4 to 8 bytes may have a
    // window there (one bit each), and if so, which (by a quarter of the hash), as bits of
    // their length and the window's offset in them.
    unsigned opening_shift_ = 0;
    std::size_t short_step_ = 1;
    std::vector<std::uint32_t> opening_bits_;
    std::vector<std::uint16_t> openings_;
    // The phrases of 3 to 8 bytes as keys: their bytes in the machine's order, zero above.
    // Open addressing by hash; 0 marks an empty slot (no phrase holds a NUL).
    unsigned key_shift_ = 0;
    std::vector<std::uint64_t> keys_;
    // The phrases of 9 bytes or more: by eight-byte windows, and when they are many, the
    // longest of them by twelve-byte ones.
    Tier tiers_[2];

    // Every phrase of two bytes or more, for the lines the keys cannot search cheaply.
    mutable std::once_flag automaton_built_;
    mutable std::unique_ptr<PhraseAutomaton> automaton_;
    mutable std::atomic<const PhraseAutomaton*> built_{nullptr};  // for Bytes, once built
};

}  // namespace quire
