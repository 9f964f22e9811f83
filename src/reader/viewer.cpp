#include "reader/viewer.h"

namespace quire {

// The piece viewer is not built yet: opening a piece returns to the list at once.
Outcome ViewPiece(Screen&, const std::string&, const std::string&, TextStream&, std::int64_t,
                  std::int64_t, const Settings&) {
    return Outcome::kLeave;
}

}  // namespace quire
