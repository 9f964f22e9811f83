// Loads the input as QUIRE.INI in both platform modes and checks what the filter lists and the
// settings may hold. The whole input is the file; its length picks the stream's buffer size.

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "fuzz_support.h"
#include "index/text.h"
#include "platform/text_stream.h"

namespace {

using quire::Config;
using quire::NameNode;
using quire::PlatformMode;
using quire::Settings;
using quire::TextStream;
using quire::fuzz::MemFile;

constexpr std::size_t kBufferSizes[] = {2, 3, 5, 7, 16, 80, 81, 2048};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsCommandKeyLine(const std::string& t) {
    return strncasecmp(t.c_str(), "Printer=", 8) == 0 || strncasecmp(t.c_str(), "Editor=", 7) == 0;
}

// An entry is a cleaned line of the file: 1 to 80 characters (a line of a command key is read
// whole), no blank or tab at either end, no line end inside, and never a section header.
void CheckEntries(const std::vector<NameNode>& list) {
    for (const NameNode& entry : list) {
        const std::string& t = entry.text;
        QUIRE_CHECK(!t.empty());
        QUIRE_CHECK(t.size() <= static_cast<std::size_t>(quire::kLineChars) || IsCommandKeyLine(t));
        QUIRE_CHECK(!IsBlank(t.front()));
        QUIRE_CHECK(!IsBlank(t.back()));
        QUIRE_CHECK(t.find('\n') == std::string::npos);
        QUIRE_CHECK(t.find('\0') == std::string::npos);
        QUIRE_CHECK(!(t.front() == '[' && t.back() == ']'));
    }
}

bool SameList(const std::vector<NameNode>& a, const std::vector<NameNode>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text) {
            return false;
        }
    }
    return true;
}

bool SameSettings(const Settings& a, const Settings& b) {
    return a.printer == b.printer && a.editor == b.editor && a.Pagelen == b.Pagelen &&
           a.PageTop == b.PageTop && a.PageMargin == b.PageMargin;
}

Config Load(const std::string& path, std::size_t buffer_size, PlatformMode mode,
            std::int64_t file_size) {
    TextStream stream;
    QUIRE_CHECK(stream.Open(path, buffer_size));
    Config config;
    quire::LoadConfig(&stream, mode, config);
    // The whole file is read, and nothing past it.
    QUIRE_CHECK(stream.Eof());
    QUIRE_CHECK(!stream.Error());
    QUIRE_CHECK(stream.Tell() >= 0 && stream.Tell() <= file_size);

    CheckEntries(config.filters.authors);
    CheckEntries(config.filters.phrases);
    // A setting is the rest of one cleaned line after its key, however long.
    for (const std::string* value : {&config.settings.printer, &config.settings.editor}) {
        QUIRE_CHECK(value->find('\n') == std::string::npos);
    }
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemFile mem;
    const std::string& path = mem.Write(data, size);
    const std::int64_t file_size = static_cast<std::int64_t>(size);
    const std::size_t buffer_size = kBufferSizes[size % std::size(kBufferSizes)];

    const Config real = Load(path, buffer_size, PlatformMode::kRealMode, file_size);
    const Config prot = Load(path, buffer_size, PlatformMode::kProtectedMode, file_size);

    // The filter lists are read whichever platform section is active.
    QUIRE_CHECK(SameList(real.filters.authors, prot.filters.authors));
    QUIRE_CHECK(SameList(real.filters.phrases, prot.filters.phrases));

    // The buffer size changes nothing.
    const Config plain =
        Load(path, TextStream::kDefaultBufferSize, PlatformMode::kRealMode, file_size);
    QUIRE_CHECK(SameSettings(plain.settings, real.settings));
    QUIRE_CHECK(SameList(plain.filters.authors, real.filters.authors));
    QUIRE_CHECK(SameList(plain.filters.phrases, real.filters.phrases));

    // A null stream changes nothing.
    Config untouched;
    untouched.filters.authors.push_back(NameNode{"kept"});
    quire::LoadConfig(nullptr, PlatformMode::kRealMode, untouched);
    QUIRE_CHECK(SameSettings(untouched.settings, Settings{}));
    QUIRE_CHECK(untouched.filters.authors.size() == 1 && untouched.filters.phrases.empty());

    // One list read from the start of the file stops at the end of the input or just before
    // a header line, which is then the next line read.
    TextStream stream;
    QUIRE_CHECK(stream.Open(path, buffer_size));
    std::vector<NameNode> list{NameNode{"kept"}};
    quire::ReadNameList(&stream, list);
    QUIRE_CHECK(!list.empty());
    if (!(list.size() == 1 && list.front().text == "kept")) {
        CheckEntries(list);
    }
    if (!stream.Eof()) {
        quire::LineBuffer line;
        QUIRE_CHECK(stream.ReadLine(line, quire::kLineBufferSize) != nullptr);
        const std::size_t n = quire::CleanLine(line);
        QUIRE_CHECK(n > 0 && line[0] == '[' && line[n - 1] == ']');
    }
    return 0;
}
