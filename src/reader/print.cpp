#include "reader/print.h"

namespace quire {

// Printing is not built yet: P in the list only redraws it.
void PrintNewsletter(TextStream&, Screen&, const Settings&) {}

}  // namespace quire
