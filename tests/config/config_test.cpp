#include "config/config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_failure.h"
#include "support/posix.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::TempDir;

constexpr PlatformMode kOs2 = PlatformMode::kProtectedMode;
constexpr PlatformMode kDos = PlatformMode::kRealMode;

Config Load(const std::string& bytes, PlatformMode mode) {
    TempDir dir;
    TextStream stream;
    EXPECT_TRUE(stream.Open(dir.Write("QUIRE.INI", bytes)));
    Config config;
    LoadConfig(&stream, mode, config);
    return config;
}

std::string Ini(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

std::vector<std::string> Texts(const std::vector<NameNode>& list) {
    std::vector<std::string> texts;
    for (const NameNode& node : list) {
        texts.push_back(node.text);
    }
    return texts;
}

// What a case expects of the settings; fields left at their defaults are expected unchanged.
struct Expected {
    std::string printer = "PRN";
    std::string editor = "Q.EXE";
    std::int16_t Pagelen = 54;
    std::int16_t PageTop = 6;
    std::int16_t PageMargin = 4;
    std::vector<std::string> authors;
    std::vector<std::string> phrases;
};

struct ConfigCase {
    const char* name;
    std::vector<std::string> lines;
    PlatformMode mode;
    Expected expected;
};

Expected With(void (*change)(Expected&)) {
    Expected e;
    change(e);
    return e;
}

TEST(LoadConfig, Cases) {
    const std::vector<std::string> both = {"[OS/2]", "Printer=LPT2", "[DOS]", "Pagelen=60"};
    const ConfigCase cases[] = {
        {"os2_section_under_os2", both, kOs2, With([](Expected& e) { e.printer = "LPT2"; })},
        {"dos_section_under_dos", both, kDos, With([](Expected& e) { e.Pagelen = 60; })},
        {"keys_before_any_platform_header_are_ignored",
         {"Printer=LPT3", "Pagelen=10", "[OS/2]"},
         kOs2,
         {}},
        {"keys_before_any_platform_header_are_ignored_under_dos",
         {"Printer=LPT3", "[DOS]"},
         kDos,
         {}},
        {"list_inside_the_other_platform_section_still_fills",
         {"[DOS]", "[Assholes]", "Some One", "[OS/2]"},
         kOs2,
         With([](Expected& e) { e.authors = {"Some One"}; })},
        {"other_header_names_do_not_switch_settings",
         {"[OS/2]", "[Colors]", "Editor=E.EXE"},
         kOs2,
         With([](Expected& e) { e.editor = "E.EXE"; })},
        {"key_lines_right_after_entries_are_entries",
         {"[OS/2]", "[Exclude]", "spam", "PageTop=3"},
         kOs2,
         With([](Expected& e) {
             e.phrases = {"spam", "PageTop=3"};
         })},
        {"list_section_leaves_settings_on",
         {"[OS/2]", "[Exclude]", "one entry", "[Misc]", "PageTop=3"},
         kOs2,
         With([](Expected& e) {
             e.PageTop = 3;
             e.phrases = {"one entry"};
         })},
        {"case_blind_headers_and_keys",
         {"[dos]", "pagetop=2", "PAGEMARGIN=0", "[exclude]", "x"},
         kDos,
         With([](Expected& e) {
             e.PageTop = 2;
             e.PageMargin = 0;
             e.phrases = {"x"};
         })},
        {"header_with_text_after_it_is_no_header", {"[OS/2] more", "Printer=LPT1"}, kOs2, {}},
        {"blank_before_equals_is_no_key",
         {"[OS/2]", "Printer =LPT1", "Print=x", "Pagelength=9"},
         kOs2,
         {}},
        {"numbers",
         {"[OS/2]", "Pagelen=abc", "PageTop= 10", "PageMargin=-2"},
         kOs2,
         With([](Expected& e) {
             e.Pagelen = 0;
             e.PageTop = 10;
             e.PageMargin = -2;
         })},
        {"numbers_keep_their_low_16_bits",
         {"[OS/2]", "Pagelen=70000", "PageTop=-70000", "PageMargin=+12x3"},
         kOs2,
         With([](Expected& e) {
             e.Pagelen = 4464;
             e.PageTop = -4464;
             e.PageMargin = 12;
         })},
        {"a_huge_number_wraps_too",
         {"[OS/2]", "Pagelen=99999999999999999999999999"},
         kOs2,
         // 10^26 - 1 leaves 0xFFFF in the low 16 bits.
         With([](Expected& e) { e.Pagelen = -1; })},
        {"later_key_wins_and_empty_value_empties",
         {"[OS/2]", "Printer=LPT1", "printer=LPT2", "Editor="},
         kOs2,
         With([](Expected& e) {
             e.printer = "LPT2";
             e.editor = "";
         })},
        {"value_keeps_a_blank_after_the_equals",
         {"  [OS/2]\t", "\tPrinter= LPT1  \t"},
         kOs2,
         With([](Expected& e) { e.printer = " LPT1"; })},
        {"entries_are_cleaned_and_blank_lines_skipped",
         {"[Assholes]", "  Alpha  Beta \t", "", " \t ", "Gamma"},
         kOs2,
         With([](Expected& e) {
             e.authors = {"Alpha  Beta", "Gamma"};
         })},
        {"lone_bracket_is_an_entry; [] and [Bob] end the section",
         {"[Exclude]", "[", "[]", "after", "[Exclude]", "x", "[Bob]", "y"},
         kOs2,
         With([](Expected& e) { e.phrases = {"x"}; })},
        {"entry_of_100_characters_is_two_entries",
         {"[Exclude]", std::string(80, 'a') + " " + std::string(19, 'b')},
         kOs2,
         With([](Expected& e) {
             e.phrases = {std::string(80, 'a'), std::string(19, 'b')};
         })},
        {"second_section_with_entries_replaces_the_first",
         {"[Assholes]", "One", "Two", "[Assholes]", "Three"},
         kOs2,
         With([](Expected& e) { e.authors = {"Three"}; })},
        {"empty_second_section_keeps_the_first",
         {"[Assholes]", "One", "Two", "[Assholes]", "", "[OS/2]"},
         kOs2,
         With([](Expected& e) {
             e.authors = {"One", "Two"};
         })},
        {"list_header_as_last_line", {"[Exclude]"}, kOs2, {}},
        {"command_key_lines_are_read_whole",
         {"[OS/2]", "  printer=/very/long/" + std::string(90, 'p'),
          "Editor=" + std::string(100, 'e') + " -x  ", "PageTop=" + std::string(90, '0') + "7"},
         kOs2,
         With([](Expected& e) {
             e.printer = "/very/long/" + std::string(90, 'p');
             e.editor = std::string(100, 'e') + " -x";
             e.PageTop = 0;  // other keys keep the 80-character reading: the 7 is cut off
         })},
        {"rest_of_a_long_command_line_is_no_header_of_its_own",
         {"[DOS]", "Printer=" + std::string(72, 'x') + "[OS/2]", "Editor=E.EXE"},
         kOs2,
         {}},
        {"rest_of_a_long_command_line_in_a_list_stays_in_its_entry",
         {"[Exclude]", "Editor=" + std::string(73, 'x') + "[OS/2]", "Printer=|x"},
         kOs2,
         With([](Expected& e) {
             e.phrases = {"Editor=" + std::string(73, 'x') + "[OS/2]", "Printer=|x"};
         })},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        Config config = Load(Ini(c.lines), c.mode);
        EXPECT_EQ(config.settings.printer, c.expected.printer);
        EXPECT_EQ(config.settings.editor, c.expected.editor);
        EXPECT_EQ(config.settings.Pagelen, c.expected.Pagelen);
        EXPECT_EQ(config.settings.PageTop, c.expected.PageTop);
        EXPECT_EQ(config.settings.PageMargin, c.expected.PageMargin);
        EXPECT_EQ(Texts(config.filters.authors), c.expected.authors);
        EXPECT_EQ(Texts(config.filters.phrases), c.expected.phrases);
    }
}

// Printer= and Editor= decide what runs and what is written over: only the user's own
// QUIRE.INI may set them. Everything else still applies.
TEST(LoadConfig, CommandsOnlyFromTheUsersOwnFile) {
    const std::string bytes = Ini({"[OS/2]", "Printer=|touch printed", "Editor=touch edited",
                                   "PageTop=2", "[Exclude]", "spam"});
    struct {
        const char* name;
        int (*prepare)(const char* path);  // what makes the file as the case needs it
        bool trusted;
    } cases[] = {
        {"own_file", nullptr, true},
        {"read_only_own_file", [](const char* p) { return ::chmod(p, 0444); }, true},
        {"group_writable", testing::MakeGroupWritable, false},
        {"world_writable", [](const char* p) { return ::chmod(p, 0646); }, false},
        {"owned_by_another_user", testing::GiveToAnotherUser, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Write("QUIRE.INI", bytes);
        if (!testing::Prepare(path, c.prepare)) {
            continue;
        }
        TextStream stream;
        ASSERT_TRUE(stream.Open(path));
        Config config;
        LoadConfig(&stream, kOs2, config);
        const Settings defaults;
        EXPECT_EQ(config.settings.printer, c.trusted ? "|touch printed" : defaults.printer);
        EXPECT_EQ(config.settings.editor, c.trusted ? "touch edited" : defaults.editor);
        EXPECT_EQ(config.settings.commands_ignored_untold, !c.trusted);
        EXPECT_EQ(config.settings.PageTop, 2);
        EXPECT_EQ(Texts(config.filters.phrases), std::vector<std::string>{"spam"});
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(config.settings.config_file, IdentityOf(st));
    }
}

TEST(LoadConfig, CtrlZEndsTheFile) {
    Config config = Load("[OS/2]\r\nPageTop=1\r\n\x1aPageTop=2\r\n[Exclude]\r\nx\r\n", kOs2);
    EXPECT_EQ(config.settings.PageTop, 1);
    EXPECT_TRUE(config.filters.phrases.empty());
}

TEST(LoadConfig, LastLineWithoutLineEnd) {
    Config config = Load("[OS/2]\r\nEditor=vi", kOs2);
    EXPECT_EQ(config.settings.editor, "vi");
    Config list = Load("[Exclude]\nlast", kOs2);
    EXPECT_EQ(Texts(list.filters.phrases), std::vector<std::string>{"last"});
}

TEST(LoadConfig, NullStreamChangesNothing) {
    Config config;
    config.settings.PageTop = 99;
    LoadConfig(nullptr, kOs2, config);
    EXPECT_EQ(config.settings.PageTop, 99);
    std::vector<NameNode> list = {NameNode{"kept"}};
    ReadNameList(nullptr, list);
    EXPECT_EQ(list.size(), 1u);
}

TEST(ReadNameList, LeavesTheClosingHeaderToBeReadNext) {
    TempDir dir;
    TextStream stream;
    ASSERT_TRUE(stream.Open(dir.Write("QUIRE.INI", "a\r\n\r\nb\r\n[DOS]\r\nrest\r\n")));
    std::vector<NameNode> list;
    ReadNameList(&stream, list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b"}));
    char buf[81];
    ASSERT_NE(stream.ReadLine(buf, 81), nullptr);
    EXPECT_STREQ(buf, "[DOS]\n");
}

TEST(LoadConfig, OutOfMemoryDropsEntriesButNeverFails) {
    const std::string bytes =
        Ini({"[Exclude]", std::string(40, 'p'), std::string(41, 'q'), "[OS/2]",
             "Editor=" + std::string(40, 'e'), "Printer=" + std::string(200, 'p')});
    const Config full = Load(bytes, kOs2);
    ASSERT_EQ(full.filters.phrases.size(), 2u);
    TempDir dir;
    const std::string path = dir.Write("QUIRE.INI", bytes);
    for (long allowed = 0; allowed < 20; ++allowed) {
        SCOPED_TRACE(allowed);
        TextStream stream;
        ASSERT_TRUE(stream.Open(path));
        Config config;
        {
            testing::FailAllocationsAfter fail(allowed);
            EXPECT_NO_THROW(LoadConfig(&stream, kOs2, config));
        }
        for (const NameNode& entry : config.filters.phrases) {
            EXPECT_TRUE(entry.text == full.filters.phrases[0].text ||
                        entry.text == full.filters.phrases[1].text);
        }
    }
}

}  // namespace
}  // namespace quire
