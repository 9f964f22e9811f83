#include "config/config.h"

#include <cstring>
#include <new>
#include <utility>

#include "index/text.h"
#include "platform/ascii.h"
#include "platform/decimal.h"

namespace quire {

namespace {

bool IsHeaderLine(const char* line) {
    std::size_t n = std::strlen(line);
    return n > 0 && line[0] == '[' && line[n - 1] == ']';
}

// The 16-bit fields keep the low 16 bits of whatever number is written: Pagelen=70000 stores
// 4464.
std::int16_t ToInt16(const char* text) {
    return static_cast<std::int16_t>(ParseDecimal(text, DecimalOverflow::kKeepLowBits));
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
        if (EqualsNoCase(line, active_header)) {
            active = true;
        } else if (EqualsNoCase(line, other_header)) {
            active = false;
        } else if (EqualsNoCase(line, "[Assholes]")) {
            ReadNameList(stream, config.filters.authors);
        } else if (EqualsNoCase(line, "[Exclude]")) {
            ReadNameList(stream, config.filters.phrases);
        } else if (!active) {
            continue;
        } else if (StartsWithNoCase(line, "Printer=")) {
            SetText(settings.printer, line + 8);
        } else if (StartsWithNoCase(line, "Editor=")) {
            SetText(settings.editor, line + 7);
        } else if (StartsWithNoCase(line, "Pagelen=")) {
            settings.Pagelen = ToInt16(line + 8);
        } else if (StartsWithNoCase(line, "PageMargin=")) {
            settings.PageMargin = ToInt16(line + 11);
        } else if (StartsWithNoCase(line, "PageTop=")) {
            settings.PageTop = ToInt16(line + 8);
        }
    }
}

}  // namespace quire
