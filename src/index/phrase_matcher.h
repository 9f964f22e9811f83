#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/filters.h"
#include "index/phrase_automaton.h"

namespace quire {

// Whether any phrase of the excluded-phrase list occurs in a line, compared without regard to
// the case of the ASCII letters: the answer FindNoCase gives when each phrase is tried in
// turn, found in one pass over the line however long the list. Every article line is tested,
// so a pass must cost little. A phrase of L bytes covers L - 3 places at which four of its
// bytes begin, so looking at every (L - 3)th place of the line is enough to meet one of them:
// a bit table of those four-byte pieces says at each such place whether a phrase may lie
// there, and only then are the few phrases filed under that piece compared in full. Where a
// place admits more of them than a few, the line is handed to an automaton that finds every
// phrase in one pass: a line costs a bounded amount however much the phrases share with it.
class PhraseMatcher {
  public:
    // How a line is searched: by the sampled places, handing crowded ones to the automaton,
    // or by the automaton alone (which tests set against the other way).
    enum class Way { kSampled, kAutomaton };

    explicit PhraseMatcher(const std::vector<NameNode>& phrases, Way way = Way::kSampled);

    // Whether FindNoCase(text, phrase) finds some phrase of the list: a phrase counts up to
    // its first NUL, and an empty text holds none, not even the empty phrase. The text must
    // hold no NUL. It writes nothing, so that many threads may search lines at once.
    bool FindsAny(std::string_view text) const;

  private:
    // The phrases of at least `width` bytes, looked for by pieces of `width` bytes.
    class Tier {
      public:
        explicit Tier(unsigned width) : width_(width) {}
        // Every phrase added must be at least width bytes long.
        void Add(std::uint32_t phrase, std::size_t length);
        // Builds the tables once every phrase is added.
        void Seal(const std::vector<std::string>& phrases);
        // Whether the tier's phrases occur in text; kCrowded when a place admits too many to
        // compare one by one.
        enum class Found { kNo, kYes, kCrowded };
        Found FindsAny(std::string_view text, const std::vector<std::string>& phrases) const;

      private:
        // A phrase filed under its piece at offset; opening is the key of its first piece,
        // which tells most phrases of a crowded key apart without comparing them.
        struct Entry {
            std::uint32_t offset;
            std::uint32_t opening;
            std::uint32_t phrase;
            friend auto operator<=>(const Entry&, const Entry&) = default;
        };
        // The entries of one key, in entries_; begin == end marks an empty slot.
        struct Group {
            std::uint32_t key = 0;
            std::uint32_t begin = 0;
            std::uint32_t end = 0;
        };

        std::uint32_t Key(const char* bytes) const;
        bool MayOpen(std::uint32_t key) const;
        Found FoundAt(std::uint32_t key, std::string_view text, std::size_t at,
                      const std::vector<std::string>& phrases) const;

        unsigned width_;
        std::size_t step_ = 0;  // places looked at: every step_th; 0 while the tier is empty
        std::vector<std::uint32_t> members_;  // the phrases, until Seal
        unsigned bit_shift_ = 0;   // 32 - log2(bit count)
        unsigned slot_shift_ = 0;  // 32 - log2(slot count)
        std::vector<std::uint64_t> bits_;  // per hashed key: may a phrase's piece begin so?
        std::vector<Group> slots_;         // open addressing by hashed key
        std::vector<Entry> entries_;       // grouped by key
    };

    std::vector<std::string> phrases_;  // folded, cut at their first NUL
    bool any_empty_ = false;            // an empty phrase is in every non-empty text
    bool has_singles_ = false;
    std::array<bool, 256> singles_{};  // one-byte phrases, folded
    Tier pairs_{2};                    // phrases of 2 or 3 bytes
    Tier quads_{4};                    // phrases of 4 bytes or more
    Way way_;
    PhraseAutomaton automaton_;  // every phrase of two bytes or more
};

}  // namespace quire
