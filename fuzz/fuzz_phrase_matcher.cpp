// Reads the input as an excluded-phrase list and lines, and checks that the phrase matcher,
// on every kernel the processor runs and by the automaton alone, answers for each line what
// FindNoCase gives when each phrase is tried in turn.
//
// Input: the phrases, one a line, up to the first NUL byte (a phrase may be empty); the rest,
// split at line feeds and NUL bytes, are the lines. Within a line, a byte 0x01 repeats the
// byte before it up to eight times, so that short inputs make long runs of one letter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "index/phrase_matcher.h"
#include "index/text.h"
#include "platform/line_marks.h"

namespace {

std::vector<std::string> Split(std::string_view bytes, std::string_view separators) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || separators.find(bytes[i]) != std::string_view::npos) {
            parts.emplace_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::string Expanded(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c == '\x01' && !out.empty()) {
            out.append(8, out.back());
        } else {
            out += c;
        }
    }
    return out;
}

bool AnyFoundOneByOne(std::string line, const std::vector<std::string>& phrases) {
    for (const std::string& phrase : phrases) {
        if (quire::FindNoCase(line.data(), phrase.c_str()) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::vector<std::string> phrases =
        Split(input.substr(0, nul), std::string_view("\n", 1));
    if (phrases.size() > 2000) {
        return 0;
    }
    std::vector<std::string> lines;
    if (nul != std::string_view::npos) {
        for (const std::string& line : Split(input.substr(nul + 1), std::string_view("\n\0", 2))) {
            lines.push_back(Expanded(line));
        }
    }
    std::vector<quire::NameNode> list;
    for (const std::string& phrase : phrases) {
        list.push_back(quire::NameNode{Expanded(phrase)});
    }
    std::vector<std::string> expanded;
    for (const quire::NameNode& node : list) {
        expanded.push_back(node.text);
    }
    std::vector<std::unique_ptr<quire::PhraseMatcher>> matchers;
    for (const quire::MarkKernel kernel : quire::SupportedMarkKernels()) {
        matchers.push_back(std::make_unique<quire::PhraseMatcher>(
            list, quire::PhraseMatcher::Way::kKeyed, kernel));
    }
    matchers.push_back(std::make_unique<quire::PhraseMatcher>(
        list, quire::PhraseMatcher::Way::kAutomaton, quire::MarkKernel::Sse2));
    for (const std::string& line : lines) {
        const bool want = AnyFoundOneByOne(line, expanded);
        for (const auto& matcher : matchers) {
            QUIRE_CHECK(matcher->FindsAny(line) == want);
        }
    }
    return 0;
}
