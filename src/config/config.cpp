#include "config/config.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <utility>

#include "index/text.h"

namespace quire {

namespace {

bool Equals(const char* line, const char* word) {
    return ::strcasecmp(line, word) == 0;
}

bool StartsWith(const char* line, const char* key) {
    return ::strncasecmp(line, key, std::strlen(key)) == 0;
}

bool IsHeaderLine(const char* line) {
    std::size_t n = std::strlen(line);
    return n > 0 && line[0] == '[' && line[n - 1] == ']';
}

// Decimal conversion that keeps the low 16 bits of whatever number is written, so that
// Pagelen=70000 stores 4464 as the 16-bit field always did.
std::int16_t ToInt16(const char* text) {
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    std::uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
    }
    if (negative) {
        value = static_cast<std::uint16_t>(0u - value);
    }
    return static_cast<std::int16_t>(value);
}

// A text setting that cannot be copied for lack of memory keeps its previous value; reading
// the configuration never stops the program.
void SetText(std::string& setting, const char* value) {
    try {
        setting = value;
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

void ReadNameList(TextStream* stream, std::vector<NameNode>& list) {
    if (stream == nullptr) {
        return;
    }
    std::vector<NameNode> entries;
    LineBuffer line;
    while (!stream->Eof()) {
        std::int64_t at = stream->Tell();
        if (stream->ReadLine(line, kLineBufferSize) == nullptr) {
            break;
        }
        CleanLine(line);
        if (line[0] == '\0') {
            continue;
        }
        if (IsHeaderLine(line)) {
            stream->Seek(at);
            break;
        }
        // An entry that cannot be stored for lack of memory is dropped; the rest still load.
        try {
            entries.push_back(NameNode{line});
        } catch (const std::bad_alloc&) {
        }
    }
    // A section that yields entries replaces an earlier one of the same name; an empty one
    // leaves the list as it was.
    if (!entries.empty()) {
        list = std::move(entries);
    }
}

void LoadConfig(TextStream* stream, PlatformMode mode, Config& config) {
    if (stream == nullptr) {
        return;
    }
    const bool protected_mode = mode == PlatformMode::kProtectedMode;
    const char* active_header = protected_mode ? "[OS/2]" : "[DOS]";
    const char* other_header = protected_mode ? "[DOS]" : "[OS/2]";
    Settings& settings = config.settings;
    bool active = false;
    LineBuffer line;
    while (!stream->Eof()) {
        if (stream->ReadLine(line, kLineBufferSize) == nullptr) {
            return;
        }
        CleanLine(line);
        if (Equals(line, active_header)) {
            active = true;
        } else if (Equals(line, other_header)) {
            active = false;
        } else if (Equals(line, "[Assholes]")) {
            ReadNameList(stream, config.filters.authors);
        } else if (Equals(line, "[Exclude]")) {
            ReadNameList(stream, config.filters.phrases);
        } else if (!active) {
            continue;
        } else if (StartsWith(line, "Printer=")) {
            SetText(settings.printer, line + 8);
        } else if (StartsWith(line, "Editor=")) {
            SetText(settings.editor, line + 7);
        } else if (StartsWith(line, "Pagelen=")) {
            settings.Pagelen = ToInt16(line + 8);
        } else if (StartsWith(line, "PageMargin=")) {
            settings.PageMargin = ToInt16(line + 11);
        } else if (StartsWith(line, "PageTop=")) {
            settings.PageTop = ToInt16(line + 8);
        }
    }
}

}  // namespace quire
