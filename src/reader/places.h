#pragma once

#include <cstdint>
#include <optional>

namespace quire {

// Where the reader stood in one newsletter: the list shown last, the piece opened last (by
// its offset) and the viewer's top line in it.
struct ReadingPlace {
    enum class List { kSections, kArticles };
    List list = List::kSections;
    std::optional<std::int64_t> piece;
    std::int64_t top_line = 0;
    friend bool operator==(const ReadingPlace&, const ReadingPlace&) = default;
};

// Keeps the place of the newsletter being read beyond this run. The browser opens at what
// Recall gives and hands every change to Keep; where nothing is kept, none is handed in.
class PlaceKeeper {
  public:
    virtual ~PlaceKeeper() = default;
    virtual ReadingPlace Recall() const = 0;
    // Stores a changed place at once; an unchanged one costs nothing.
    virtual void Keep(const ReadingPlace& place) = 0;
};

// How long the viewer's top line stands still before it is kept: scrolling writes nothing
// until the reader stops.
inline constexpr int kTopLineSettleMs = 1000;

}  // namespace quire
