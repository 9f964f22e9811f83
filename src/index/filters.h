#pragma once

#include <string>
#include <vector>

namespace quire {

// One entry of a filter list: a cleaned, non-empty line of at most 80 characters (a line
// that begins with Printer= or Editor= is kept whole, as those settings are read).
struct NameNode {
    std::string text;
};

// What the index hides while it reads a newsletter; QUIRE.INI's list sections fill it once,
// before any newsletter is opened.
struct FilterLists {
    std::vector<NameNode> authors;  // "[Authors]" or "[Assholes]": articles by these are hidden
    std::vector<NameNode> phrases;  // "[Exclude]": articles holding these phrases are hidden
};

}  // namespace quire
