#include "index/phrase_matcher.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/ascii.h"

namespace quire {

namespace {

// Every piece a phrase is filed under fills the bit table, and past some sixteen bytes a longer
// step saves little more of a line's eighty.
constexpr std::size_t kMaxStep = 16;

// The most phrases a place may have compared in full before the line goes to the automaton.
constexpr int kMostCompared = 8;

// The phrases cut at their first NUL, as FindNoCase reads them, and folded.
std::vector<std::string> Folded(const std::vector<NameNode>& phrases) {
    std::vector<std::string> folded;
    for (const NameNode& entry : phrases) {
        folded.push_back(AsciiLowered(entry.text.substr(0, entry.text.find('\0'))));
    }
    return folded;
}

// The phrases of two bytes or more, which the automaton looks for.
std::vector<std::string> LongerThanOne(std::vector<std::string> folded) {
    std::erase_if(folded, [](const std::string& p) { return p.size() < 2; });
    return folded;
}

std::uint32_t Mix(std::uint32_t key) {
    return key * 0x9E3779B1u;
}

unsigned Log2Ceil(std::size_t n) {
    return static_cast<unsigned>(std::bit_width(std::max<std::size_t>(n, 2) - 1));
}

// Whether text begins with the folded phrase, without regard to the case of the ASCII letters.
bool StartsWithFolded(std::string_view text, std::string_view folded) {
    if (folded.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (AsciiLower(text[i]) != folded[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

PhraseMatcher::PhraseMatcher(const std::vector<NameNode>& phrases, Way way)
    : way_(way), automaton_(LongerThanOne(Folded(phrases))) {
    for (std::string& folded : Folded(phrases)) {
        const std::size_t length = folded.size();
        if (length == 0) {
            any_empty_ = true;
            continue;
        }
        if (length == 1) {
            singles_[static_cast<unsigned char>(folded[0])] = true;
            has_singles_ = true;
            continue;
        }
        const auto index = static_cast<std::uint32_t>(phrases_.size());
        phrases_.push_back(std::move(folded));
        (length < 4 ? pairs_ : quads_).Add(index, length);
    }
    pairs_.Seal(phrases_);
    quads_.Seal(phrases_);
}

bool PhraseMatcher::FindsAny(std::string_view text) const {
    if (text.empty()) {
        return false;
    }
    if (any_empty_) {
        return true;
    }
    if (has_singles_) {
        for (const char c : text) {
            if (singles_[static_cast<unsigned char>(AsciiLower(c))]) {
                return true;
            }
        }
    }
    if (way_ == Way::kAutomaton) {
        return automaton_.FindsAny(text);
    }
    using Found = Tier::Found;
    const Found pairs = pairs_.FindsAny(text, phrases_);
    if (pairs == Found::kYes) {
        return true;
    }
    const Found quads = quads_.FindsAny(text, phrases_);
    if (quads == Found::kYes) {
        return true;
    }
    // A crowded place hands its line, and that line alone, to the automaton.
    if (pairs != Found::kCrowded && quads != Found::kCrowded) {
        return false;
    }
    return automaton_.FindsAny(text);
}

void PhraseMatcher::Tier::Add(std::uint32_t phrase, std::size_t length) {
    members_.push_back(phrase);
    const std::size_t places = length - width_ + 1;
    step_ = std::min({step_ == 0 ? kMaxStep : step_, places, kMaxStep});
}

void PhraseMatcher::Tier::Seal(const std::vector<std::string>& phrases) {
    if (members_.empty()) {
        return;
    }
    // Every phrase is filed under its pieces at offsets 0 to step_ - 1: a match of it always
    // holds one of them at a place that is looked at.
    std::vector<std::pair<std::uint32_t, Entry>> keyed;
    for (const std::uint32_t phrase : members_) {
        for (std::size_t offset = 0; offset < step_; ++offset) {
            const std::string& text = phrases[phrase];
            keyed.push_back({Key(text.data() + offset),
                             Entry{static_cast<std::uint32_t>(offset), Key(text.data()), phrase}});
        }
    }
    members_.clear();
    members_.shrink_to_fit();
    std::sort(keyed.begin(), keyed.end());
    // Some 64 bits per piece keep the table's false admissions to a few in a hundred while it
    // stays small enough for the processor's caches.
    const unsigned log2_bits = std::clamp(Log2Ceil(keyed.size() * 64), 13u, 22u);
    bit_shift_ = 32 - log2_bits;
    bits_.assign(std::size_t{1} << (log2_bits - 6), 0);
    const unsigned log2_slots = Log2Ceil(keyed.size() * 2);
    slot_shift_ = 32 - log2_slots;
    slots_.assign(std::size_t{1} << log2_slots, Group{});
    const std::size_t mask = slots_.size() - 1;
    entries_.reserve(keyed.size());
    for (std::size_t i = 0; i < keyed.size();) {
        const std::uint32_t key = keyed[i].first;
        const auto begin = static_cast<std::uint32_t>(entries_.size());
        for (; i < keyed.size() && keyed[i].first == key; ++i) {
            entries_.push_back(keyed[i].second);
        }
        const std::uint32_t bit = Mix(key) >> bit_shift_;
        bits_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        std::size_t slot = (Mix(key) >> slot_shift_) & mask;
        while (slots_[slot].begin != slots_[slot].end) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = Group{key, begin, static_cast<std::uint32_t>(entries_.size())};
    }
}

// The piece's bytes with the case bit of every byte cleared: the same key for a letter in
// either case. Other bytes that differ only in that bit share keys too, which only lets a few
// more places through to the full comparison.
std::uint32_t PhraseMatcher::Tier::Key(const char* bytes) const {
    if (width_ == 4) {
        std::uint32_t key;
        std::memcpy(&key, bytes, sizeof key);
        return key & 0xDFDFDFDFu;
    }
    std::uint16_t key;
    std::memcpy(&key, bytes, sizeof key);
    return key & 0xDFDFu;
}

bool PhraseMatcher::Tier::MayOpen(std::uint32_t key) const {
    const std::uint32_t bit = Mix(key) >> bit_shift_;
    return (bits_[bit >> 6] >> (bit & 63)) & 1u;
}

PhraseMatcher::Tier::Found PhraseMatcher::Tier::FoundAt(
    std::uint32_t key, std::string_view text, std::size_t at,
    const std::vector<std::string>& phrases) const {
    int compared = 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = (Mix(key) >> slot_shift_) & mask;
         slots_[slot].begin != slots_[slot].end; slot = (slot + 1) & mask) {
        const Group& group = slots_[slot];
        if (group.key != key) {
            continue;
        }
        // The group's entries run by offset, and within one offset by their opening piece:
        // only those whose opening piece stands where they would begin are compared.
        const Entry* entry = entries_.data() + group.begin;
        const Entry* const end = entries_.data() + group.end;
        while (entry != end && entry->offset <= at) {
            const std::uint32_t offset = entry->offset;
            const std::size_t start = at - offset;
            const Entry* const next_offset = std::partition_point(
                entry, end, [&](const Entry& e) { return e.offset == offset; });
            if (start + width_ <= text.size()) {
                const std::uint32_t opening = Key(text.data() + start);
                const Entry* candidate = std::partition_point(
                    entry, next_offset, [&](const Entry& e) { return e.opening < opening; });
                for (; candidate != next_offset && candidate->opening == opening; ++candidate) {
                    if (++compared > kMostCompared) {
                        return Found::kCrowded;
                    }
                    if (StartsWithFolded(text.substr(start), phrases[candidate->phrase])) {
                        return Found::kYes;
                    }
                }
            }
            entry = next_offset;
        }
        return Found::kNo;
    }
    return Found::kNo;
}

PhraseMatcher::Tier::Found PhraseMatcher::Tier::FindsAny(
    std::string_view text, const std::vector<std::string>& phrases) const {
    if (step_ == 0) {
        return Found::kNo;
    }
    // The width fixed for the loop, which runs at every step_th byte of every article line.
    auto scan = [&](auto width) {
        for (std::size_t at = 0; at + width <= text.size(); at += step_) {
            std::conditional_t<width == 4, std::uint32_t, std::uint16_t> piece;
            std::memcpy(&piece, text.data() + at, sizeof piece);
            const std::uint32_t key = piece & (width == 4 ? 0xDFDFDFDFu : 0xDFDFu);
            if (MayOpen(key)) {
                if (const Found found = FoundAt(key, text, at, phrases); found != Found::kNo) {
                    return found;
                }
            }
        }
        return Found::kNo;
    };
    return width_ == 4 ? scan(std::integral_constant<std::size_t, 4>{})
                       : scan(std::integral_constant<std::size_t, 2>{});
}

}  // namespace quire
