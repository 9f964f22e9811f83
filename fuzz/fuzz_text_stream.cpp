// Reads the input as a file through TextStream, with buffer and line sizes steered by the
// input, and holds every delivered line against a plain model of DOS text reading.
//
// Input: byte 0 picks the stream's buffer size (and, by its top bit, which kernel the
// processor supports marks the blocks), bytes 1-2 seed the choice of operations, and the rest
// is the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/line_marks.h"
#include "platform/text_stream.h"

namespace {

using quire::TextStream;
using quire::fuzz::MemFile;
using quire::fuzz::Rng;

constexpr unsigned char kCtrlZ = 0x1A;
constexpr char kCanary = 0x7F;

// Small buffers put CR LF pairs and Ctrl-Z bytes on refill boundaries; 0 and 1 are raised to
// the stream's minimum.
constexpr std::size_t kBufferSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 13, 16, 64, 81, 128, 2048};
constexpr int kLineSizes[] = {-1, 0, 1, 2, 2, 3, 3, 4, 5, 7, 8, 16, 81, 81, 81, 200, 4096};

// The whole file as a DOS program reads it: everything before the first Ctrl-Z, with each
// CR LF pair turned into one newline.
std::string WholeModel(const std::string& file) {
    std::string text = file.substr(0, file.find(static_cast<char>(kCtrlZ)));
    std::string out;
    std::size_t at = 0;
    for (;;) {
        std::size_t pair = text.find("\r\n", at);
        if (pair == std::string::npos) {
            out.append(text, at, std::string::npos);
            return out;
        }
        out.append(text, at, pair - at);
        out.push_back('\n');
        at = pair + 2;
    }
}

struct ModelLine {
    std::string text;
    std::size_t end = 0;  // raw offset after the line
    bool at_end = false;  // stopped by the end of the file or a Ctrl-Z
};

// One fgets-style read of at most limit characters from raw offset start.
ModelLine ReadModel(const std::string& file, std::size_t start, std::size_t limit) {
    ModelLine m;
    std::size_t p = start;
    while (m.text.size() < limit) {
        if (p >= file.size() || static_cast<unsigned char>(file[p]) == kCtrlZ) {
            m.at_end = true;
            break;
        }
        char c = file[p];
        if (c == '\r' && p + 1 < file.size() && file[p + 1] == '\n') {
            m.text.push_back('\n');
            p += 2;
            break;
        }
        m.text.push_back(c);
        ++p;
        if (c == '\n') {
            break;
        }
    }
    m.end = p;
    return m;
}

// Walks the raw bytes under a delivered line: a delivered CR must be a lone CR in the file (a
// CR LF pair never arrives as two characters), a newline is an LF or a whole CR LF pair, and
// no Ctrl-Z is ever delivered. Returns the raw offset after the line.
std::size_t WalkRaw(const std::string& file, std::size_t start, const std::string& text) {
    std::size_t q = start;
    for (char c : text) {
        QUIRE_CHECK(static_cast<unsigned char>(c) != kCtrlZ);
        QUIRE_CHECK(q < file.size());
        if (c == '\n') {
            if (file[q] == '\r') {
                QUIRE_CHECK(q + 1 < file.size() && file[q + 1] == '\n');
                q += 2;
            } else {
                QUIRE_CHECK(file[q] == '\n');
                ++q;
            }
        } else if (c == '\r') {
            QUIRE_CHECK(file[q] == '\r');
            QUIRE_CHECK(q + 1 >= file.size() || file[q + 1] != '\n');
            ++q;
        } else {
            QUIRE_CHECK(file[q] == c);
            ++q;
        }
    }
    return q;
}

struct Read {
    bool got = false;
    std::string text;
};

// One ReadLine of the given size into a buffer of exactly that size (so that the address
// sanitizer sees any write past it), checked against the model from the current position.
Read CheckedRead(TextStream& stream, const std::string& file, int size) {
    const std::int64_t before = stream.Tell();
    QUIRE_CHECK(before >= 0 && before <= static_cast<std::int64_t>(file.size()));
    const std::size_t start = static_cast<std::size_t>(before);
    const bool eof_before = stream.Eof();

    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 1, kCanary);
    char* got = stream.ReadLine(buf.data(), size);

    const std::size_t limit = size > 1 ? static_cast<std::size_t>(size) - 1 : 0;
    const ModelLine m = ReadModel(file, start, limit);
    const std::int64_t after = stream.Tell();
    QUIRE_CHECK(after >= before);
    QUIRE_CHECK(after <= static_cast<std::int64_t>(file.size()));
    QUIRE_CHECK(!stream.Error());

    if (size == 1) {
        // Room for the terminator only: an empty line, as fgets gives, and nothing consumed.
        QUIRE_CHECK(got == buf.data() && buf[0] == '\0');
        QUIRE_CHECK(after == before);
        QUIRE_CHECK(stream.Eof() == eof_before);
        return Read{};
    }
    Read r;
    if (m.text.empty()) {
        // Nothing to deliver: null, the buffer untouched, the position kept.
        QUIRE_CHECK(got == nullptr);
        const std::vector<char> untouched(buf.size(), kCanary);
        QUIRE_CHECK(std::memcmp(buf.data(), untouched.data(), buf.size()) == 0);
        QUIRE_CHECK(after == before);
        if (size > 1) {
            QUIRE_CHECK(stream.Eof());
        } else {
            QUIRE_CHECK(stream.Eof() == eof_before);
        }
        return r;
    }
    QUIRE_CHECK(got == buf.data());
    QUIRE_CHECK(m.text.size() <= limit);
    QUIRE_CHECK(std::memcmp(buf.data(), m.text.data(), m.text.size()) == 0);
    QUIRE_CHECK(buf[m.text.size()] == '\0');
    QUIRE_CHECK(static_cast<std::size_t>(after) == m.end);
    QUIRE_CHECK(WalkRaw(file, start, m.text) == m.end);
    if (m.at_end) {
        QUIRE_CHECK(stream.Eof());
    }
    if (m.text.back() == '\n') {
        QUIRE_CHECK(!stream.Eof());
    }
    r.got = true;
    r.text = m.text;
    return r;
}

int PickLineSize(Rng& rng) {
    if (rng.Below(4) == 0) {
        return static_cast<int>(rng.Below(100));
    }
    return kLineSizes[rng.Below(std::size(kLineSizes))];
}

struct Taken {
    std::int64_t at;
    int size;
    std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemFile mem;
    const std::size_t control = size < 3 ? size : 3;
    const std::uint8_t c0 = control > 0 ? data[0] : 0;
    const std::uint8_t c1 = control > 1 ? data[1] : 0;
    const std::uint8_t c2 = control > 2 ? data[2] : 0;
    const std::string file(reinterpret_cast<const char*>(data) + control, size - control);
    const std::size_t buffer_size = kBufferSizes[(c0 & 0x7F) % std::size(kBufferSizes)];
    const auto kernels = quire::SupportedMarkKernels();
    const quire::UseMarkKernel kernel(kernels[(c0 >> 7) % kernels.size()]);
    Rng rng((static_cast<std::uint64_t>(c2) << 8 | c1) ^ (static_cast<std::uint64_t>(size) << 16));

    TextStream stream;
    QUIRE_CHECK(stream.Open(mem.Write(data + control, file.size()), buffer_size));
    QUIRE_CHECK(stream.Tell() == 0);
    QUIRE_CHECK(!stream.Eof());

    // First pass: straight through with varied line sizes; the lines put together are the
    // whole model, and once the input has ended nothing more comes.
    std::string all;
    std::vector<Taken> taken;
    int misses = 0;
    while (misses < 3) {
        const std::int64_t at = stream.Tell();
        const int line_size = PickLineSize(rng);
        Read r = CheckedRead(stream, file, line_size);
        if (!r.got) {
            if (line_size > 1) {
                ++misses;
            }
            continue;
        }
        all += r.text;
        taken.push_back(Taken{at, line_size, std::move(r.text)});
    }
    QUIRE_CHECK(all == WholeModel(file));
    QUIRE_CHECK(stream.Eof());
    {
        const std::int64_t end = stream.Tell();
        char buf[81];
        QUIRE_CHECK(stream.ReadLine(buf, sizeof buf) == nullptr);
        QUIRE_CHECK(stream.Tell() == end);
        const std::size_t cut = file.find(static_cast<char>(kCtrlZ));
        QUIRE_CHECK(end == static_cast<std::int64_t>(cut == std::string::npos ? file.size() : cut));
    }

    // Second pass: seeks back to positions taken before earlier reads, seeks anywhere in the
    // file (also past a Ctrl-Z), reads in between, and moves the stream.
    const int ops = 64 + static_cast<int>(std::min<std::size_t>(file.size(), 512));
    for (int op = 0; op < ops; ++op) {
        const std::uint64_t kind = rng.Below(100);
        if (kind < 15 && !taken.empty()) {
            const Taken& t = taken[rng.Below(taken.size())];
            QUIRE_CHECK(stream.Seek(t.at));
            QUIRE_CHECK(stream.Tell() == t.at);
            QUIRE_CHECK(!stream.Eof());
            Read again = CheckedRead(stream, file, t.size);
            QUIRE_CHECK(again.got);
            QUIRE_CHECK(again.text == t.text);
        } else if (kind < 25) {
            const std::int64_t to = static_cast<std::int64_t>(rng.Below(file.size() + 1));
            QUIRE_CHECK(stream.Seek(to));
            QUIRE_CHECK(stream.Tell() == to);
            QUIRE_CHECK(!stream.Eof());
        } else if (kind < 27) {
            const std::int64_t at = stream.Tell();
            QUIRE_CHECK(!stream.Seek(-1 - static_cast<std::int64_t>(rng.Below(3))));
            QUIRE_CHECK(stream.Tell() == at);
        } else if (kind < 29) {
            const std::int64_t at = stream.Tell();
            const bool eof = stream.Eof();
            TextStream moved(std::move(stream));
            QUIRE_CHECK(!stream.IsOpen());
            stream = std::move(moved);
            QUIRE_CHECK(stream.IsOpen());
            QUIRE_CHECK(stream.Tell() == at);
            QUIRE_CHECK(stream.Eof() == eof);
        } else {
            const std::int64_t at = stream.Tell();
            const int line_size = PickLineSize(rng);
            Read r = CheckedRead(stream, file, line_size);
            if (r.got && taken.size() < 4096) {
                taken.push_back(Taken{at, line_size, std::move(r.text)});
            }
        }
    }
    // Third pass: a line handed over as a view is what ReadLine reads, up to its first NUL
    // and without its newline, and both streams stand at the same place afterwards.
    {
        TextStream copied;
        TextStream viewed;
        QUIRE_CHECK(copied.Open(mem.path(), buffer_size));
        QUIRE_CHECK(viewed.Open(mem.path(), buffer_size));
        for (;;) {
            char line[81];
            char scratch[81];
            const char* view = nullptr;
            std::size_t length = 0;
            const bool got = copied.ReadLine(line, sizeof line) != nullptr;
            QUIRE_CHECK(viewed.ReadLineView(scratch, sizeof scratch, &view, &length) == got);
            QUIRE_CHECK(copied.Tell() == viewed.Tell());
            QUIRE_CHECK(copied.Eof() == viewed.Eof());
            if (!got) {
                break;
            }
            std::string expected(line);
            if (!expected.empty() && expected.back() == '\n') {
                expected.pop_back();
            }
            QUIRE_CHECK(std::string(view, length) == expected);
        }
    }

    // Fourth pass: the walk over the blocks' marks hands over the reads the views give, at
    // the offsets Tell gives before them, and a view read where a walk stopped goes on from
    // there.
    {
        TextStream viewed;
        TextStream walked;
        QUIRE_CHECK(viewed.Open(mem.path(), buffer_size));
        QUIRE_CHECK(walked.Open(mem.path(), buffer_size));
        char buf[81];
        bool more = true;
        while (more) {
            const std::uint64_t stop_after = rng.Below(40);
            std::uint64_t walked_lines = 0;
            more = walked.ReadLines(buf, [&](const TextStream::LineRead& read) {
                char scratch[81];
                const char* view = nullptr;
                std::size_t length = 0;
                const std::int64_t at = viewed.Tell();
                QUIRE_CHECK(viewed.ReadLineView(scratch, sizeof scratch, &view, &length));
                QUIRE_CHECK(read.at == at);
                QUIRE_CHECK(std::string(read.data, read.length) == std::string(view, length));
                QUIRE_CHECK(walked.Tell() == viewed.Tell());
                return ++walked_lines <= stop_after;
            });
            if (more && rng.Below(2) == 0) {
                char scratch[81];
                char other[81];
                const char* a = nullptr;
                const char* b = nullptr;
                std::size_t la = 0;
                std::size_t lb = 0;
                const bool got = viewed.ReadLineView(scratch, sizeof scratch, &a, &la);
                QUIRE_CHECK(walked.ReadLineView(other, sizeof other, &b, &lb) == got);
                if (got) {
                    QUIRE_CHECK(std::string(a, la) == std::string(b, lb));
                }
            }
        }
        char scratch[81];
        const char* view = nullptr;
        std::size_t length = 0;
        QUIRE_CHECK(!viewed.ReadLineView(scratch, sizeof scratch, &view, &length));
    }

    stream.Close();
    QUIRE_CHECK(!stream.IsOpen());
    char buf[8];
    QUIRE_CHECK(stream.ReadLine(buf, sizeof buf) == nullptr);
    QUIRE_CHECK(!stream.Seek(0));
    return 0;
}
