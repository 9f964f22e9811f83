#include "platform/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "support/mark_kernels.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::TempDir;

struct Read {
    std::int64_t offset;  // Tell() before the read
    std::string text;     // what the read delivered, up to the first NUL as a C string sees it
};

// Each read delivers at most size - 1 characters, as one place goes to the terminating NUL. The
// stream is left at its end, so a caller must seek before reading more.
std::vector<Read> ReadAll(TextStream& stream, int size) {
    std::vector<Read> reads;
    std::vector<char> buf(static_cast<std::size_t>(size));
    // The bound keeps a stream that never reports its end from hanging the test. The longest file
    // read here has 1000 lines.
    for (int guard = 0; guard < 10000; ++guard) {
        // Must come before ReadLine, which moves the position past the line.
        std::int64_t at = stream.Tell();
        if (stream.ReadLine(buf.data(), size) == nullptr) {
            break;
        }
        reads.push_back({at, std::string(buf.data())});
    }
    return reads;
}

struct StreamCase {
    const char* name;
    std::string bytes;
    // Offsets are raw: for ab CR LF cd the second line starts at 4, although the first was
    // delivered as three characters.
    std::vector<Read> expected;  // read with 81-character lines
};

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// A size of 81 leaves room for 80 characters. A line of 79 fits with its newline and takes 81 raw
// bytes; a line of 80 fills the read, so its newline comes alone at offset 80 and z follows at 82.
// Literals are split after the Ctrl-Z because letters such as d, e and f would be read as more hex
// digits of the escape.
std::vector<StreamCase> StreamCases() {
    return {
        {"crlf_is_one_newline", "ab\r\ncd\r\n", {{0, "ab\n"}, {4, "cd\n"}}},
        {"lf_alone_ends_a_line", "ab\ncd\n", {{0, "ab\n"}, {3, "cd\n"}}},
        {"lone_cr_stays", "a\rb\r\n\r", {{0, "a\rb\n"}, {5, "\r"}}},
        {"cr_cr_lf", "a\r\r\nb", {{0, "a\r\n"}, {4, "b"}}},
        {"ctrl_z_mid_line_ends_input",
         "abc\x1a"
         "def\r\nghi\r\n",
         {{0, "abc"}}},
        {"ctrl_z_after_cr", "ab\r\x1a\n", {{0, "ab\r"}}},
        {"ctrl_z_first",
         "\x1a"
         "abc",
         {}},
        {"empty_file", "", {}},
        {"last_line_without_newline", "one\r\ntwo", {{0, "one\n"}, {5, "two"}}},
        {"line_of_79", Repeat('x', 79) + "\r\nz", {{0, Repeat('x', 79) + "\n"}, {81, "z"}}},
        {"line_of_80_then_newline_alone",
         Repeat('x', 80) + "\r\nz",
         {{0, Repeat('x', 80)}, {80, "\n"}, {82, "z"}}},
        {"line_of_81", Repeat('x', 81) + "\r\n", {{0, Repeat('x', 80)}, {80, "x\n"}}},
        {"line_of_100",
         Repeat('a', 80) + Repeat('b', 20) + "\r\n",
         {{0, Repeat('a', 80)}, {80, Repeat('b', 20) + "\n"}}},
        {"nul_hides_the_rest_of_a_read",
         std::string("ab\0cd\r\nef\r\n", 11),
         {{0, "ab"}, {7, "ef\n"}}},
        {"binary_bytes_pass_through", "\xff\xfe\x01\r\n", {{0, "\xff\xfe\x01\n"}}},
    };
}

// The reads ReadLines hands over, as text up to the first NUL, with their offsets.
std::vector<Read> WalkAll(TextStream& stream) {
    std::vector<Read> reads;
    char buf[81];
    while (stream.ReadLines(buf, [&](const TextStream::LineRead& read) {
        reads.push_back({read.at, std::string(read.data, read.length)});
        return reads.size() < 10000;
    })) {
    }
    return reads;
}

// What ReadLine gives, as a view gives it: up to the first NUL and without the newline.
std::vector<Read> AsViews(std::vector<Read> reads) {
    for (Read& r : reads) {
        if (!r.text.empty() && r.text.back() == '\n') {
            r.text.pop_back();
        }
    }
    return reads;
}

bool operator==(const Read& a, const Read& b) {
    return a.offset == b.offset && a.text == b.text;
}

void PrintTo(const Read& r, std::ostream* os) {
    *os << r.offset << ":\"" << ::testing::PrintToString(r.text) << "\"";
}

// The kernel that marks the blocks, and the bytes asked of each read.
class TextStreamRead
    : public ::testing::TestWithParam<std::tuple<MarkKernel, std::size_t>> {
  protected:
    std::size_t BufferSize() const { return std::get<1>(GetParam()); }
    UseMarkKernel kernel_{std::get<0>(GetParam())};
};

// Every case is read through buffers of several sizes, so a CR LF pair, a Ctrl-Z or a line
// end falls on every side of a refill somewhere.
TEST_P(TextStreamRead, DeliversDosTextWithRawOffsets) {
    TempDir dir;
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        TextStream stream;
        ASSERT_TRUE(stream.Open(dir.Write("f", c.bytes), BufferSize()));
        std::vector<Read> reads = ReadAll(stream, 81);
        ASSERT_EQ(reads.size(), c.expected.size());
        for (std::size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].offset, c.expected[i].offset) << "read " << i;
            EXPECT_EQ(reads[i].text, c.expected[i].text) << "read " << i;
        }
        EXPECT_TRUE(stream.Eof());
        // The same lines handed over as views: up to the first NUL, without the newline.
        TextStream viewed;
        ASSERT_TRUE(viewed.Open(dir.path() / "f", BufferSize()));
        for (std::size_t i = 0; i <= reads.size(); ++i) {
            char scratch[81];
            const char* data = nullptr;
            std::size_t length = 0;
            const std::int64_t at = viewed.Tell();
            const bool got = viewed.ReadLineView(scratch, 81, &data, &length);
            ASSERT_EQ(got, i < reads.size()) << "view " << i;
            if (!got) {
                break;
            }
            std::string expected = reads[i].text;
            if (!expected.empty() && expected.back() == '\n') {
                expected.pop_back();
            }
            EXPECT_EQ(at, reads[i].offset);
            EXPECT_EQ(std::string(data, length), expected) << "view " << i;
        }
        // Seeking to any offset taken before a read reads the same line again.
        for (std::size_t i = reads.size(); i-- > 0;) {
            ASSERT_TRUE(stream.Seek(reads[i].offset));
            EXPECT_FALSE(stream.Eof());
            char buf[81];
            ASSERT_NE(stream.ReadLine(buf, 81), nullptr);
            EXPECT_EQ(std::string(buf), reads[i].text) << "re-read " << i;
        }
    }
}

// Bytes of text with every byte a read decides at, in runs of every length around the reads'
// room and the blocks' words.
std::string RandomText(std::uint64_t seed, std::size_t size) {
    static const char* const kPieces[] = {"\r\n", "\n", "\r", "a", "  ", "\t", "=", "x\r\r\n",
                                          "\x1a", "\0", "\x8a", "\xff", "\f"};
    std::string text;
    while (text.size() < size) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const unsigned pick = static_cast<unsigned>(seed >> 40);
        if (pick % 16 < 6) {
            text.append(pick % 97, "abcdefgh"[pick % 8]);  // a run of text up to 96 bytes
        } else {
            const std::size_t piece = pick % (sizeof kPieces / sizeof kPieces[0]);
            // "\0" is one byte; every other piece is what it shows. Ctrl-Z seldom: it ends
            // the input.
            if (piece == 8 && pick % 7 != 0) {
                continue;
            }
            text.append(kPieces[piece], piece == 9 ? 1 : std::strlen(kPieces[piece]));
        }
    }
    return text;
}

// The walk over the block's marks hands over exactly the reads a view of each ReadLine gives,
// at the same offsets, whatever the buffer and wherever its ends fall.
TEST_P(TextStreamRead, WalkedLinesAreTheReadLines) {
    TempDir dir;
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        TextStream reference;
        ASSERT_TRUE(reference.Open(dir.Write("f", c.bytes), BufferSize()));
        TextStream walked;
        ASSERT_TRUE(walked.Open(dir.path() / "f", BufferSize()));
        EXPECT_EQ(WalkAll(walked), AsViews(ReadAll(reference, 81)));
    }
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        const std::string path = dir.Write("r", RandomText(seed, 200 * seed));
        TextStream reference;
        ASSERT_TRUE(reference.Open(path, BufferSize()));
        TextStream walked;
        ASSERT_TRUE(walked.Open(path, BufferSize()));
        const std::vector<Read> expected = AsViews(ReadAll(reference, 81));
        ASSERT_EQ(WalkAll(walked), expected);
        // A walk stopped after any read goes on where it stopped, by view or by walk again.
        TextStream stopping;
        ASSERT_TRUE(stopping.Open(path, BufferSize()));
        std::vector<Read> mixed;
        char buf[81];
        while (stopping.ReadLines(buf, [&](const TextStream::LineRead& read) {
            mixed.push_back({read.at, std::string(read.data, read.length)});
            return mixed.size() % 3 != 0;
        })) {
            const std::int64_t at = stopping.Tell();
            const char* data = nullptr;
            std::size_t length = 0;
            if (mixed.size() % 2 == 0) {
                if (!stopping.ReadLineView(buf, 81, &data, &length)) {
                    break;
                }
                mixed.push_back({at, std::string(data, length)});
            }
        }
        EXPECT_EQ(mixed, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    KernelsAndBufferSizes, TextStreamRead,
    ::testing::Combine(testing::EveryMarkKernel(),
                       ::testing::Values(2, 3, 4, 5, 63, 64, 65, 81, 127, 128, 129, 2048,
                                         TextStream::kDefaultBufferSize)),
    [](const auto& param_info) {
        return std::string(MarkKernelName(std::get<0>(param_info.param))) + "_" +
               std::to_string(std::get<1>(param_info.param));
    });

TEST(TextStream, CrAndLfOnEitherSideOfARefill) {
    TempDir dir;
    // With a 4-byte buffer the CR is the last byte of the first fill and the LF the first of
    // the second.
    TextStream stream;
    ASSERT_TRUE(stream.Open(dir.Write("f", "abc\r\ndef"), 4));
    char buf[81];
    ASSERT_NE(stream.ReadLine(buf, 81), nullptr);
    EXPECT_STREQ(buf, "abc\n");
    // Three letters, CR and LF make five raw bytes, for four characters delivered.
    EXPECT_EQ(stream.Tell(), 5);
    ASSERT_NE(stream.ReadLine(buf, 81), nullptr);
    EXPECT_STREQ(buf, "def");
}

TEST(TextStream, SizeLimitsTheRead) {
    {
        TempDir dir;
        TextStream stream;
        ASSERT_TRUE(stream.Open(dir.Write("f", "ab")));
        char one[1] = {'x'};
        // There is room for the NUL alone: the call succeeds with an empty string and takes
        // nothing from the file.
        EXPECT_EQ(stream.ReadLine(one, 1), one);
        EXPECT_EQ(one[0], '\0');
        EXPECT_EQ(stream.Tell(), 0);
    }
    TempDir dir;
    TextStream stream;
    ASSERT_TRUE(stream.Open(dir.Write("f", "abcdef\r\n")));
    char buf[4];
    // Three characters and the NUL fill buf; the rest of the line stays for a later read.
    ASSERT_NE(stream.ReadLine(buf, 4), nullptr);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(stream.Tell(), 3);
    EXPECT_FALSE(stream.Eof());
}

// A read longer than a newsletter line stores every byte up to its newline, NULs included, as
// fgets does, and finds the line's end however far in it lies.
TEST(TextStream, LongReadsKeepNulsAndFindFarLineEnds) {
    TempDir dir;
    // 250 bytes in all: 170, the NUL, 69, a CR at offset 240 that ends nothing because no LF
    // follows, and 9 more.
    std::string line = Repeat('a', 170) + std::string(1, '\0') + Repeat('b', 69) + "\r" +
                       Repeat('c', 9);
    const std::string bytes = line + "\r\nnext\r\n";
    // Buffers of 5 and 81 bytes need several fills before they reach the line's end at offset 250.
    for (std::size_t buffer : {std::size_t{5}, std::size_t{81}, TextStream::kDefaultBufferSize}) {
        SCOPED_TRACE(buffer);
        TextStream stream;
        ASSERT_TRUE(stream.Open(dir.Write("f", bytes), buffer));
        char buf[300];
        // Filled with x so that the NUL found after the newline is known to be written by
        // ReadLine.
        std::memset(buf, 'x', sizeof buf);
        ASSERT_NE(stream.ReadLine(buf, sizeof buf), nullptr);
        EXPECT_EQ(std::string(buf, line.size() + 2), line + "\n" + std::string(1, '\0'));
        // Also 252, but for another reason: in the file the line is followed by CR and LF, in buf
        // by a newline and the NUL.
        EXPECT_EQ(stream.Tell(), static_cast<std::int64_t>(line.size() + 2));
        ASSERT_NE(stream.ReadLine(buf, sizeof buf), nullptr);
        EXPECT_STREQ(buf, "next\n");
    }
}

TEST(TextStream, EndOfFileIndicatorBehavesAsC) {
    TempDir dir;
    TextStream stream;
    ASSERT_TRUE(stream.Open(dir.Write("f", "a\r\nb\r\n")));
    char buf[81];
    ASSERT_NE(stream.ReadLine(buf, 81), nullptr);
    ASSERT_NE(stream.ReadLine(buf, 81), nullptr);
    // The second line ended at its newline; the end is only met by the next read.
    EXPECT_FALSE(stream.Eof());
    EXPECT_EQ(stream.ReadLine(buf, 81), nullptr);
    EXPECT_TRUE(stream.Eof());
    EXPECT_STREQ(buf, "b\n") << "a read that gets nothing leaves the buffer alone";
    ASSERT_TRUE(stream.Seek(0));
    EXPECT_FALSE(stream.Eof());
    EXPECT_FALSE(stream.Seek(-1));
}

TEST(TextStream, SeeksFarOutsideTheBuffer) {
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes += "line " + std::to_string(i) + "\r\n";
    }
    TextStream stream;
    ASSERT_TRUE(stream.Open(dir.Write("f", bytes)));
    std::vector<Read> reads = ReadAll(stream, 81);
    ASSERT_EQ(reads.size(), 1000u);
    for (int i : {999, 0, 500, 3, 998}) {
        ASSERT_TRUE(stream.Seek(reads[static_cast<std::size_t>(i)].offset));
        char buf[81];
        ASSERT_NE(stream.ReadLine(buf, 81), nullptr);
        EXPECT_EQ(std::string(buf), "line " + std::to_string(i) + "\n");
    }
}

TEST(TextStream, OpensOnlyReadableRegularFiles) {
    TempDir dir;
    dir.Write("plain", "x");
    // A directory is refused even when it bears an issue's name.
    std::filesystem::create_directory(dir.path() / "FIDO1227.NWS");
    // A blocking open of a FIFO for reading waits for a writer. There is none here, so an Open
    // that waited would hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.path() / "plain", dir.path() / "link");

    struct {
        std::string name;
        bool opens;
    } cases[] = {
        {"plain", true},         {"link", true},  {"missing", false},
        {"FIDO1227.NWS", false}, {"fifo", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextStream stream;
        // Joining an empty name to the directory would give the directory's own path, so the empty
        // path is passed as it is.
        std::string path = c.name.empty() ? std::string() : (dir.path() / c.name).string();
        EXPECT_EQ(stream.Open(path), c.opens);
        EXPECT_EQ(stream.IsOpen(), c.opens);
    }
    TextStream dev;
    EXPECT_FALSE(dev.Open("/dev/null"));
}

// A descriptor handed over is read from the file's start, wherever it stood, and only a
// regular file is taken; a refused one is closed all the same.
TEST(TextStream, OpensAnOpenDescriptor) {
    TempDir dir;
    const std::string plain = dir.Write("plain", "one\r\ntwo\r\n");
    const int written = ::open(plain.c_str(), O_RDWR);
    ASSERT_GE(written, 0);
    // Two lines of five bytes each. The position is left at the end, so a first read at offset 0
    // shows that the stream went back by itself.
    ASSERT_EQ(::lseek(written, 0, SEEK_END), 10);
    TextStream stream;
    // Ownership passes to the stream; written keeps just the number, for the check after Close.
    ASSERT_TRUE(stream.Open(UniqueFd(written)));
    const std::vector<Read> reads = ReadAll(stream, 81);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].offset, 0);
    EXPECT_EQ(reads[0].text, "one\n");
    EXPECT_EQ(reads[1].offset, 5);
    EXPECT_EQ(reads[1].text, "two\n");
    stream.Close();
    EXPECT_EQ(::fcntl(written, F_GETFD), -1) << "the stream owned the descriptor";

    const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    EXPECT_FALSE(stream.Open(UniqueFd(directory)));
    // F_GETFD fails on a number that is no longer open, which shows that the refused descriptor
    // was closed.
    EXPECT_EQ(::fcntl(directory, F_GETFD), -1);
    EXPECT_FALSE(stream.Open(UniqueFd()));
}

TEST(TextStream, ClosedStreamReadsNothing) {
    TextStream stream;
    // Filled beforehand to show that a read on a closed stream writes nothing.
    char buf[81] = "untouched";
    EXPECT_EQ(stream.ReadLine(buf, 81), nullptr);
    EXPECT_STREQ(buf, "untouched");
    EXPECT_FALSE(stream.Seek(0));
}

}  // namespace
}  // namespace quire
