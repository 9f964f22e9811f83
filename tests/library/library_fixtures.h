#pragma once

#include <string>
#include <vector>

namespace quire::testing {

// A small issue: the masthead line given (none when empty), a boxed section, then the
// article region with one article per author, each with a byline and a line of text.
inline std::string SmallIssue(const std::string& masthead, const std::vector<std::string>& authors,
                              const std::string& words = "The weekly news.") {
    const std::string section_rule(72, '=');
    const std::string article_rule(70, '-');
    std::string text = masthead.empty() ? "" : masthead + "\r\n";
    text += "\r\nA preamble line.\r\n";
    text += section_rule + "\r\nEDITORIAL\r\n" + section_rule + "\r\n" + words + "\r\n";
    text += section_rule + "\r\nArticles\r\n" + section_rule + "\r\n";
    for (std::size_t i = 0; i < authors.size(); ++i) {
        if (i > 0) {
            text += article_rule + "\r\n";
        }
        text += "TITLE " + std::to_string(i + 1) + "\r\n";
        text += "by " + authors[i] + "\r\n" + words + "\r\n";
    }
    return text;
}

}  // namespace quire::testing
