/*
 * Checks that KeyDecoder turns the bytes a terminal sends into the bytes a PC keyboard read would
 * give, where an extended key is a prefix followed by a scan code. Most cases are rows in tables
 * that run through one parameterised test: Decode feeds the arrivals, lets time pass and collects
 * the output, which is compared as hex text. Time is simulated through Elapse, so nothing really
 * waits. Mouse positions and the exact waiting rules need calls between the bytes, so they have
 * tests of their own.
 */
#include "console/key_decoder.h"

#include "console/console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quire {
namespace {

using namespace std::string_literals;

// These strings are built at start-up in the order they are written, and the later ones and the
// case tables use the earlier ones. Keep each definition above its first use.
const std::string kEsc = "\x1b";
const std::string kCsi = kEsc + "[";
const std::string kSs3 = kEsc + "O";

// The two bytes of an extended key: the cursor block's prefix 0xE0, or 0 for function keys
// and Alt combinations.
std::string Cursor(int scan) {
    return "\xE0"s + static_cast<char>(scan);
}
std::string Extended(int scan) {
    // The s suffix keeps the zero byte; a plain "\0" literal would convert to an empty string and
    // the prefix would be lost.
    return "\0"s + static_cast<char>(scan);
}

const std::string kHome = Cursor(0x47);
const std::string kUp = Cursor(0x48);
const std::string kPgUp = Cursor(0x49);
const std::string kLeft = Cursor(0x4B);
const std::string kRight = Cursor(0x4D);
const std::string kEnd = Cursor(0x4F);
const std::string kDown = Cursor(0x50);
const std::string kPgDn = Cursor(0x51);
const std::string kInsert = Cursor(0x52);
const std::string kDelete = Cursor(0x53);
// The scan codes run on without a gap from 0x3B, so F(3) is 0, 0x3D and F(10) is 0, 0x44. F11 and
// F12 lie outside this run and are written with Extended in the table.
std::string F(int n) {
    return Extended(0x3B + n - 1);
}  // F1 to F10
const std::string kAltX = Extended(0x2D);

// Bytes arriving together, then a pause before the next arrive.
struct Arrival {
    std::string bytes;
    int pause_ms = 0;
};

// One row of a table. The name becomes part of the test's name, so it must be unique within its
// table and hold only letters and digits; utf8 is handed to the decoder's constructor.
struct DecodeCase {
    const char* name;
    bool utf8;
    std::vector<Arrival> input;
    std::string expected;
};

// Takes the output after each pause, so bytes released by the passing of time are collected too.
// The decoder belongs to the caller, who can then ask whether anything is still held back.
std::string Decode(KeyDecoder& decoder, const std::vector<Arrival>& input) {
    std::string out;
    for (const Arrival& arrival : input) {
        decoder.Receive(arrival.bytes);
        decoder.Elapse(arrival.pause_ms);
        while (decoder.HasBytes()) {
            out += static_cast<char>(decoder.TakeByte());
        }
    }
    return out;
}

std::string Hex(const std::string& bytes) {
    std::string text;
    // Two digits, a space and the terminating zero: exactly 4 characters.
    char buffer[4];
    // The loop variable must be unsigned: where char is signed, 0xE0 would be widened to FFFFFFE0
    // and cut to "FFF". As it stands, kUp prints as "E0 48 ", and zero bytes show up in failure
    // messages.
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", c);
        text += buffer;
    }
    return text;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<DecodeCase>& case_info) {
    return case_info.param.name;
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesThePcBytes) {
    const DecodeCase& c = GetParam();
    KeyDecoder decoder(c.utf8);
    // Both sides go through Hex, so a mismatch is reported as readable byte values instead of
    // control characters.
    EXPECT_EQ(Hex(Decode(decoder, c.input)), Hex(c.expected));
    // Every case ends with nothing held back.
    EXPECT_EQ(decoder.TimeToDecision(), -1);
}

// A pause longer than the decision delay, so whatever the decoder holds back is decided before the
// next arrival.
constexpr int kLater = KeyDecoder::kDecisionDelay + 5;

// Terminals send the same key in several forms: a final letter after either introducer, a number
// ended by a tilde, or rxvt's lower-case letters and $ or ^ endings. Modifiers are dropped, so
// "1;5A" for Ctrl+Up gives the same two bytes as plain Up.
const DecodeCase kCursorKeys[] = {
    {"CsiUp", true, {{kCsi + "A"}}, kUp},
    {"CsiDown", true, {{kCsi + "B"}}, kDown},
    {"CsiRight", true, {{kCsi + "C"}}, kRight},
    {"CsiLeft", true, {{kCsi + "D"}}, kLeft},
    {"CsiHome", true, {{kCsi + "H"}}, kHome},
    {"CsiEnd", true, {{kCsi + "F"}}, kEnd},
    {"Ss3Up", true, {{kSs3 + "A"}}, kUp},
    {"Ss3Down", true, {{kSs3 + "B"}}, kDown},
    {"Ss3Right", true, {{kSs3 + "C"}}, kRight},
    {"Ss3Left", true, {{kSs3 + "D"}}, kLeft},
    {"Ss3Home", true, {{kSs3 + "H"}}, kHome},
    {"Ss3End", true, {{kSs3 + "F"}}, kEnd},
    {"Tilde1Home", true, {{kCsi + "1~"}}, kHome},
    {"Tilde7Home", true, {{kCsi + "7~"}}, kHome},
    {"Tilde4End", true, {{kCsi + "4~"}}, kEnd},
    {"Tilde8End", true, {{kCsi + "8~"}}, kEnd},
    {"Insert", true, {{kCsi + "2~"}}, kInsert},
    {"Delete", true, {{kCsi + "3~"}}, kDelete},
    {"PgUp", true, {{kCsi + "5~"}}, kPgUp},
    {"PgDn", true, {{kCsi + "6~"}}, kPgDn},
    {"CtrlUp", true, {{kCsi + "1;5A"}}, kUp},
    {"ShiftEnd", true, {{kCsi + "1;2F"}}, kEnd},
    {"AltDown", true, {{kCsi + "1;3B"}}, kDown},
    {"CtrlPgDn", true, {{kCsi + "6;5~"}}, kPgDn},
    {"RxvtShiftPgUp", true, {{kCsi + "5$"}}, kPgUp},
    {"RxvtCtrlHome", true, {{kCsi + "7^"}}, kHome},
    {"RxvtShiftUp", true, {{kCsi + "a"}}, kUp},
    {"RxvtCtrlLeft", true, {{kSs3 + "d"}}, kLeft},
    {"NotUtf8Locale", false, {{kCsi + "B"}}, kDown},
};
INSTANTIATE_TEST_SUITE_P(CursorKeys, DecodeTable, ::testing::ValuesIn(kCursorKeys), CaseName);

// The tilde numbers have gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11, so the key
// cannot be had by one subtraction. In the "[[A" form the second bracket does not end the
// sequence; one more letter must follow.
const DecodeCase kFunctionKeys[] = {
    {"Ss3F1", true, {{kSs3 + "P"}}, F(1)},
    {"Ss3F2", true, {{kSs3 + "Q"}}, F(2)},
    {"Ss3F3", true, {{kSs3 + "R"}}, F(3)},
    {"Ss3F4", true, {{kSs3 + "S"}}, F(4)},
    {"Tilde11", true, {{kCsi + "11~"}}, F(1)},
    {"Tilde12", true, {{kCsi + "12~"}}, F(2)},
    {"Tilde13", true, {{kCsi + "13~"}}, F(3)},
    {"Tilde14", true, {{kCsi + "14~"}}, F(4)},
    {"Tilde15", true, {{kCsi + "15~"}}, F(5)},
    {"Tilde17", true, {{kCsi + "17~"}}, F(6)},
    {"Tilde18", true, {{kCsi + "18~"}}, F(7)},
    {"Tilde19", true, {{kCsi + "19~"}}, F(8)},
    {"Tilde20", true, {{kCsi + "20~"}}, F(9)},
    {"Tilde21", true, {{kCsi + "21~"}}, F(10)},
    {"F11", true, {{kCsi + "23~"}}, Extended(0x85)},
    {"F12", true, {{kCsi + "24~"}}, Extended(0x86)},
    {"ConsoleF1", true, {{kCsi + "[A"}}, F(1)},
    {"ConsoleF2", true, {{kCsi + "[B"}}, F(2)},
    {"ConsoleF3", true, {{kCsi + "[C"}}, F(3)},
    {"ConsoleF4", true, {{kCsi + "[D"}}, F(4)},
    {"ConsoleF5", true, {{kCsi + "[E"}}, F(5)},
    {"ShiftF3Csi", true, {{kCsi + "1;2R"}}, F(3)},
    {"CtrlF3Tilde", true, {{kCsi + "13;5~"}}, F(3)},
    {"ModifiedSs3F3", true, {{kSs3 + "5R"}}, F(3)},
    {"CtrlF10", true, {{kCsi + "21;5~"}}, F(10)},
    {"BackTab", true, {{kCsi + "Z"}}, Extended(0x0F)},
};
INSTANTIATE_TEST_SUITE_P(FunctionKeys, DecodeTable, ::testing::ValuesIn(kFunctionKeys), CaseName);

// Alt arrives as Esc before the key or as the key with its top bit set: 0xF8 is 'x' (0x78) plus
// 0x80. Esc O and Esc [ also begin longer sequences, so they become Alt keys only after the delay.
// In UTF-8 mode 0xE1 could start a character and is held until the delay passes or a byte that
// does not fit arrives, while 0xF8 can start none and is decided at once.
const DecodeCase kAltKeys[] = {
    {"EscXLower", true, {{kEsc + "x"}}, kAltX},
    {"EscXUpper", true, {{kEsc + "X"}}, kAltX},
    {"EscQ", true, {{kEsc + "q"}}, Extended(0x10)},
    {"EscP", true, {{kEsc + "p"}}, Extended(0x19)},
    {"EscA", true, {{kEsc + "a"}}, Extended(0x1E)},
    {"EscL", true, {{kEsc + "L"}}, Extended(0x26)},
    {"EscZ", true, {{kEsc + "z"}}, Extended(0x2C)},
    {"EscM", true, {{kEsc + "m"}}, Extended(0x32)},
    {"EscDigit", true, {{kEsc + "1"}}, Extended(0x78)},
    {"EscOThenNothing", true, {{kSs3, kLater}}, Extended(0x18)},
    {"EscBracketThenNothing", true, {{kCsi, kLater}}, Extended(0x1A)},
    {"MetaXNotUtf8", false, {{"\xF8"}}, kAltX},
    {"MetaUpperXNotUtf8", false, {{"\xD8"}}, kAltX},
    {"MetaANotUtf8", false, {{"\xE1"}}, Extended(0x1E)},
    {"MetaXInvalidUtf8", true, {{"\xF8"}}, kAltX},
    {"MetaAUnfinishedUtf8", true, {{"\xE1", kLater}}, Extended(0x1E)},
    {"MetaCUnfinishedUtf8", true, {{"\xC3", kLater}}, Extended(0x2E)},
    {"MetaABrokenByLetter", true, {{"\xE1y"}}, Extended(0x1E) + "y"},
    {"MetaBrokenContinuationDropped", true, {{"\xE1\x80", kLater}}, Extended(0x1E)},
    {"MetaOfNoKey", false, {{"\xA1"}}, ""},
    {"EscWithUtf8CharacterDropped", true, {{kEsc + "\xC3\xA9"}}, ""},
};
INSTANTIATE_TEST_SUITE_P(AltKeys, DecodeTable, ::testing::ValuesIn(kAltKeys), CaseName);

// UTF-8 characters come out as one code page byte, or not at all if the page lacks them. Some that
// it has are dropped as well: alpha would be 0xE0, which a reader takes for the prefix of an
// extended key, and the smiley would be a control code. A typed zero byte gets a prefix and a scan
// code for the same reason. In the overlong case 0xC0 gives nothing and 0xAF is '/' plus 0x80,
// hence the scan code 0x35.
const DecodeCase kTypedKeys[] = {
    {"Letter", true, {{"q"}}, "q"},
    {"Enter", true, {{"\r"}}, "\r"},
    {"CtrlJ", true, {{"\n"}}, "\n"},
    {"CtrlC", true, {{"\x03"}}, "\x03"},
    {"CtrlS", true, {{"\x13"}}, "\x13"},
    {"CtrlZ", true, {{"\x1A"}}, "\x1A"},
    {"Tab", true, {{"\t"}}, "\t"},
    {"BackspaceAsDel", true, {{"\x7F"}}, "\x08"},
    {"EAcute", true, {{"\xC3\xA9"}}, "\x82"},
    {"UUmlaut", true, {{"\xC3\xBC"}}, "\x81"},
    {"Pound", true, {{"\xC2\xA3"}}, "\x9C"},
    {"FullBlock", true, {{"\xE2\x96\x88"}}, "\xDB"},
    {"EuroNotInCodePage", true, {{"\xE2\x82\xAC"}}, ""},
    {"SmileyGlyphIsNoControlKey", true, {{"\xE2\x98\xBA"}}, ""},
    {"EmojiFourBytes", true, {{"\xF0\x9F\x98\x80"}}, ""},
    {"AlphaWouldBeThePrefix", true, {{"\xCE\xB1"}}, ""},
    {"OverlongSlashIsTwoMetaBytes", true, {{"\xC0\xAF"}}, Extended(0x35)},
    {"NulAsCtrl2", true, {{"\0"s}}, Extended(0x03)},
    {"NulThenLetter", true, {{"\0q"s}}, Extended(0x03) + "q"},
    {"ByteE0NotUtf8", false, {{"\xE0q"}}, Extended(0x29) + "q"},
    {"ByteE0UnfinishedUtf8", true, {{"\xE0", kLater}, {"q"}}, Extended(0x29) + "q"},
    {"ByteE0BrokenUtf8", true, {{"\xE0q"}}, Extended(0x29) + "q"},
};
INSTANTIATE_TEST_SUITE_P(TypedKeys, DecodeTable, ::testing::ValuesIn(kTypedKeys), CaseName);

// The wait is counted from the latest byte, so a sequence may arrive in pieces and take longer in
// total than one delay. The pauses of 20 inside split keys need kDecisionDelay to be above 20;
// otherwise Esc would be given out before its "O" came. After two Escs the first stands alone and
// the second may still begin a key, so Esc Esc x gives Esc and then Alt+X.
const DecodeCase kTiming[] = {
    {"EscAlone", true, {{kEsc, kLater}}, kEsc},
    {"EscThenLetterLater", true, {{kEsc, kLater}, {"x"}}, kEsc + "x"},
    {"EscThenLetterSoon", true, {{kEsc, KeyDecoder::kDecisionDelay - 1}, {"x"}}, kAltX},
    {"EscEscAlone", true, {{kEsc + kEsc, kLater}}, kEsc + kEsc},
    {"EscEscUp", true, {{kEsc + kCsi + "A"}}, kEsc + kUp},
    {"EscEscX", true, {{kEsc + kEsc + "x"}}, kEsc + kAltX},
    {"EscThenEscLater", true, {{kEsc, kLater}, {kEsc, kLater}}, kEsc + kEsc},
    {"SplitCsi", true, {{kEsc, 10}, {"[", 10}, {"1;5", 10}, {"A"}}, kUp},
    {"SplitSs3", true, {{kEsc, 20}, {"O", 20}, {"R"}}, F(3)},
    {"SplitConsoleF", true, {{kCsi, 5}, {"[", 5}, {"C"}}, F(3)},
    {"SplitUtf8", true, {{"\xE2", 20}, {"\x96", 20}, {"\x88"}}, "\xDB"},
    {"KeysInOneRead", true, {{kCsi + "A" + kCsi + "6~q" + kSs3 + "P"}}, kUp + kPgDn + "q" + F(1)},
    {"PausesAddUpPerByte", true, {{kEsc, 15}, {"[", 15}, {"B"}}, kDown},
};
INSTANTIATE_TEST_SUITE_P(Timing, DecodeTable, ::testing::ValuesIn(kTiming), CaseName);

// A sequence that is complete but unknown is swallowed up to its final byte, and the letter typed
// after it shows that the decoder stopped at the right place. One left unfinished is dropped after
// the delay. A byte that cannot belong to the sequence cuts it short and is then decoded for
// itself: 0x03 passes through, Esc starts a new sequence and 0xF8 gives Alt+X.
const DecodeCase kUnknownSequences[] = {
    {"UnknownTilde", true, {{kCsi + "99~q"}}, "q"},
    {"PrivateReport", true, {{kCsi + "?0;10;20Mq"}}, "q"},
    {"DeviceAttributes", true, {{kCsi + "?1;2cq"}}, "q"},
    {"FocusIn", true, {{kCsi + "Iq"}}, "q"},
    {"Intermediate", true, {{kCsi + "1 qx"}}, "x"},
    {"UnknownSs3", true, {{kSs3 + "zq"}}, "q"},
    {"UnknownConsole", true, {{kCsi + "[Zq"}}, "q"},
    {"KeypadCentre", true, {{kCsi + "E" + kCsi + "G"}}, ""},
    {"LongParameters", true, {{kCsi + "1;2;3;4;5;6;7;8;9;123456789Aq"}}, kUp + "q"},
    {"UnfinishedDropped", true, {{kCsi + "1;", kLater}, {"q"}}, "q"},
    {"UnfinishedSs3Dropped", true, {{kSs3 + "5", kLater}, {"q"}}, "q"},
    {"UnfinishedConsoleDropped", true, {{kCsi + "[", kLater}, {"q"}}, "q"},
    {"CutByControlByte", true, {{kCsi + "1\x03"}}, "\x03"},
    {"CutByEsc", true, {{kCsi + "1" + kCsi + "A"}}, kUp},
    {"CutByHighByte", false, {{kCsi + "1\xF8"}}, kAltX},
    {"KeypadApplicationMode", true, {{kSs3 + "M" + kSs3 + "p" + kSs3 + "y" + kSs3 + "k"}}, "\r09+"},
};
INSTANTIATE_TEST_SUITE_P(UnknownSequences, DecodeTable, ::testing::ValuesIn(kUnknownSequences),
                         CaseName);

// Mouse reports: a press of the first button or a wheel turn gives the screen's code for it
// and where it was (from 0); releases, motion and other buttons give nothing, and the keys
// around a report are kept.
TEST(KeyDecoderTest, MouseReportsGiveClicksAndWheelTurns) {
    // Key codes of extended keys are 0x100 plus the scan code, so subtracting 0x100 gives the
    // second byte.
    const std::string click = Extended(kKeyClick - 0x100);
    const std::string up = Extended(kKeyWheelUp - 0x100);
    const std::string down = Extended(kKeyWheelDown - 0x100);
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
        std::vector<PointerReport> where;
    };
    // Reports give column then row, counted from 1, while the expected positions are row then
    // column from 0: "<0;10;20M" is {19, 9}. A final M is a press and m a release; 64 and 65 are
    // the wheel, and 16 is the Ctrl bit, which is ignored. The old form sends three bytes, each
    // with 32 added: ' ', '*' and '%' are button 0, column 10 and row 5, so {4, 9}.
    const Case cases[] = {
        {"SgrPressThenRelease", kCsi + "<0;10;20M" + kCsi + "<0;10;20m", click, {{19, 9}}},
        {"SgrWheel", kCsi + "<64;1;2M" + kCsi + "<65;132;50M", up + down, {{1, 0}, {49, 131}}},
        {"SgrCtrlClickIsAClick", kCsi + "<16;3;4M", click, {{3, 2}}},
        {"SgrOtherButtonsAndMotion", kCsi + "<2;3;4M" + kCsi + "<1;3;4M" + kCsi + "<32;3;4M",
         "", {}},
        {"SgrKeysAround", "q" + kCsi + "<0;5;6M" + kCsi + "B", "q" + click + kDown, {{5, 4}}},
        {"SgrMissingField", kCsi + "<0;5Mq", "q", {}},
        {"OldFormPress", kCsi + "M" + " *%", click, {{4, 9}}},
        {"OldFormReleaseAndWheel", kCsi + "M" + "#*%" + kCsi + "M" + "a!!",
         down, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder(true);
        decoder.Receive(c.input);
        std::string out;
        std::vector<PointerReport> where;
        while (decoder.HasBytes()) {
            const unsigned char byte = decoder.TakeByte();
            out += static_cast<char>(byte);
            // A zero byte is a prefix here, since a typed zero never comes out alone. Cursor keys
            // start with 0xE0 and go through the loop as two ordinary bytes.
            if (byte == 0 && decoder.HasBytes()) {
                const unsigned char scan = decoder.TakeByte();
                out += static_cast<char>(scan);
                // The position is taken once for each click or wheel turn, straight after its scan
                // code. The whole input is received before the loop starts, so two reports in a
                // row also check that positions are kept and handed out in order.
                if (IsScreenEvent(static_cast<KeyCode>(0x100 + scan))) {
                    where.push_back(decoder.TakePointer());
                }
            }
        }
        EXPECT_EQ(Hex(out), Hex(c.expected));
        // This must stop the test on a mismatch, because the loop below indexes both vectors by
        // the size of one.
        ASSERT_EQ(where.size(), c.where.size());
        for (std::size_t i = 0; i < where.size(); ++i) {
            EXPECT_EQ(where[i].row, c.where[i].row) << i;
            EXPECT_EQ(where[i].column, c.where[i].column) << i;
        }
    }
}

// TimeToDecision gives the milliseconds left before a held byte is decided, or -1 when nothing is
// held. The wait ends when the elapsed time equals the delay, not one step later: delay - 1 leaves
// 1, and one more releases Esc.
TEST(KeyDecoderTest, EscWaitsForTheDelayThenIsDecided) {
    KeyDecoder decoder(true);
    EXPECT_EQ(decoder.TimeToDecision(), -1);
    decoder.Receive(kEsc);
    EXPECT_FALSE(decoder.HasBytes());
    EXPECT_EQ(decoder.TimeToDecision(), KeyDecoder::kDecisionDelay);
    decoder.Elapse(KeyDecoder::kDecisionDelay - 1);
    EXPECT_FALSE(decoder.HasBytes());
    EXPECT_EQ(decoder.TimeToDecision(), 1);
    decoder.Elapse(1);
    // An assertion that ends the test, so that TakeByte is not called with nothing to take.
    ASSERT_TRUE(decoder.HasBytes());
    EXPECT_EQ(decoder.TakeByte(), 0x1B);
    EXPECT_FALSE(decoder.HasBytes());
    EXPECT_EQ(decoder.TimeToDecision(), -1);
}

TEST(KeyDecoderTest, EachByteOfASequenceRestartsTheWait) {
    KeyDecoder decoder(true);
    decoder.Receive(kEsc);
    decoder.Elapse(20);
    decoder.Receive('[');
    // The full delay is back, not the delay less the 20 already spent on Esc.
    EXPECT_EQ(decoder.TimeToDecision(), KeyDecoder::kDecisionDelay);
}

// A byte that needs no decision is ready at once and does not expire, however long it waits to be
// taken.
TEST(KeyDecoderTest, TimePassingWithNothingHeldChangesNothing) {
    KeyDecoder decoder(true);
    decoder.Elapse(1000);
    decoder.Receive("a");
    decoder.Elapse(1000);
    ASSERT_TRUE(decoder.HasBytes());
    EXPECT_EQ(decoder.TakeByte(), 'a');
    EXPECT_FALSE(decoder.HasBytes());
}

TEST(KeyDecoderTest, TheScanCodeWaitsAfterThePrefixIsTaken) {
    // The second byte of an extended key is already there when the first is read, so the
    // keyboard still has input waiting.
    KeyDecoder decoder(true);
    decoder.Receive(kCsi + "B");
    ASSERT_TRUE(decoder.HasBytes());
    // HasBytes has to stay true between prefix and scan code: a caller that checks for input
    // before each read would otherwise leave half a key behind.
    EXPECT_EQ(decoder.TakeByte(), 0xE0);
    ASSERT_TRUE(decoder.HasBytes());
    EXPECT_EQ(decoder.TakeByte(), 0x50);
    EXPECT_FALSE(decoder.HasBytes());
}

}  // namespace
}  // namespace quire
