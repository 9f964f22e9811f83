/*
 * Checks how QUIRE.INI is read, found, chosen for editing and changed. The first tests feed bytes
 * to LoadConfig through a TextStream and compare the settings and both name lists with what a case
 * expects. The ConfigFile tests build directories and a UserEnvironment, enter a directory with
 * InDirectory and let Read find the file. The settings that Read returns carry the path and
 * identity of that file, and ToEdit, ReadAgain, MayChange and AddAuthor take them, so Read comes
 * first. Several tests change owner or mode, because these decide whether command lines count and
 * whether the file may be changed.
 */
#include "config/config.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "support/posix.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::TempDir;
using testing::InDirectory;

constexpr PlatformMode kOs2 = PlatformMode::kProtectedMode;
constexpr PlatformMode kDos = PlatformMode::kRealMode;

// Goes through a real file because the TextStream is opened on a path. The result is returned by
// value, so the caller needs neither the stream nor the directory afterwards.
Config Load(const std::string& bytes, PlatformMode mode) {
    TempDir dir;
    TextStream stream;
    // EXPECT is used because gtest's ASSERT macros return without a value, which a function that
    // returns a Config can't do.
    EXPECT_TRUE(stream.Open(dir.Write("QUIRE.INI", bytes)));
    Config config;
    LoadConfig(&stream, mode, config);
    return config;
}

// Ends each line with CR LF, the last one too; tests of other line ends write their bytes out.
std::string Ini(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// Takes the texts out of the nodes so that a list can be compared with plain strings, order
// included.
std::vector<std::string> Texts(const std::vector<NameNode>& list) {
    std::vector<std::string> texts;
    for (const NameNode& node : list) {
        texts.push_back(node.text);
    }
    return texts;
}

// What a case expects of the settings; fields left at their defaults are expected unchanged.
struct Expected {
    // These repeat the defaults of a fresh Config, so a case that expects {} proves that its lines
    // changed nothing. If a default changes there, it has to change here too.
    std::string printer = "PRN";
    std::string editor = "Q.EXE";
    std::int16_t Pagelen = 54;
    std::int16_t PageTop = 6;
    std::int16_t PageMargin = 4;
    std::vector<std::string> authors;
    std::vector<std::string> phrases;
};

// mode picks the platform section whose settings count; the lists are filled under either mode.
struct ConfigCase {
    const char* name;
    std::vector<std::string> lines;
    PlatformMode mode;
    Expected expected;
};

// Starts from the defaults and lets the case alter what it is about. The parameter is a plain
// function pointer, to which a lambda without captures converts.
Expected With(void (*change)(Expected&)) {
    Expected e;
    change(e);
    return e;
}

TEST(LoadConfig, Cases) {
    // One file read under both modes: OS/2 takes the printer and leaves Pagelen at 54, DOS takes
    // Pagelen 60 and leaves the printer at PRN.
    const std::vector<std::string> both = {"[OS/2]", "Printer=LPT2", "[DOS]", "Pagelen=60"};
    // A platform header switches settings on or off until the next platform header, and a header
    // of another name leaves that switch alone. Keys before the first platform header are
    // therefore dropped, while list sections fill wherever they stand.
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
             // While a list is open, a line that is no header is an entry, even when it looks like
             // a key. PageTop stays at 6 for that reason.
             e.phrases = {"spam", "PageTop=3"};
         })},
        {"list_section_leaves_settings_on",
         {"[OS/2]", "[Exclude]", "one entry", "[Misc]", "PageTop=3"},
         kOs2,
         With([](Expected& e) {
             // [Misc] closes the list without touching the platform switch, so PageTop=3 counts as
             // a setting under [OS/2], which is still in force.
             e.PageTop = 3;
             e.phrases = {"one entry"};
         })},
        {"case_blind_headers_and_keys",
         {"[dos]", "pagetop=2", "PAGEMARGIN=0", "[exclude]", "x"},
         kDos,
         With([](Expected& e) {
             // Headers and keys match in any case, and 0 is taken as a value, not as a missing
             // one.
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
             // A value without digits gives 0 rather than the default 54, a blank before the
             // digits is passed over and a minus sign counts.
             e.Pagelen = 0;
             e.PageTop = 10;
             e.PageMargin = -2;
         })},
        {"numbers_keep_their_low_16_bits",
         {"[OS/2]", "Pagelen=70000", "PageTop=-70000", "PageMargin=+12x3"},
         kOs2,
         With([](Expected& e) {
             // 70000 - 65536 is 4464, and -70000 + 65536 is -4464. A plus sign is accepted and
             // reading stops at the x, so +12x3 gives 12. In the next case 10^26 is a multiple of
             // 65536, so one less leaves sixteen set bits, which is -1 as an int16_t.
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
             // LoadConfig itself keeps the empty value; ConfigFile::Read is what puts the default
             // editor in its place, as the DefaultEditor test shows.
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
             // Blanks and tabs go from both ends but the two blanks inside the name stay. A line
             // of blanks alone neither makes an entry nor ends the section, so Gamma still belongs
             // to it.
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
             // Entries are read 80 characters at a time. The second reading starts with the blank,
             // which is trimmed, so 19 letters are left.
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
             // A section replaces the list only once it has an entry, so the blank line and the
             // next header leave One and Two in place.
             e.authors = {"One", "Two"};
         })},
        {"authors_is_a_name_of_the_authors_list_in_any_case",
         {"[authors]", "One", "[AUTHORS]", "Two", "Three"},
         kOs2,
         With([](Expected& e) { e.authors = {"Two", "Three"}; })},
        {"the_last_of_both_names_with_entries_is_in_force",
         {"[Authors]", "One", "[Assholes]", "Two", "[Authors]", "", "[Exclude]", "x"},
         kOs2,
         With([](Expected& e) {
             // Both names fill one list. Two replaces One, and the last [Authors] holds just a
             // blank line, so it replaces nothing.
             e.authors = {"Two"};
             e.phrases = {"x"};
         })},
        {"authors_with_more_after_the_name_is_no_header",
         {"[Authors] list", "Printer=LPT2", "[Authors]", "One"},
         kOs2,
         With([](Expected& e) { e.authors = {"One"}; })},
        {"list_header_as_last_line", {"[Exclude]"}, kOs2, {}},
        {"command_key_lines_are_read_whole",
         {"[OS/2]", "  printer=/very/long/" + std::string(90, 'p'),
          "Editor=" + std::string(100, 'e') + " -x  ", "PageTop=" + std::string(90, '0') + "7"},
         kOs2,
         With([](Expected& e) {
             // The value has 101 characters, past the 80 of an ordinary reading, and arrives
             // uncut. The blanks before the key and after the editor's value are dropped.
             e.printer = "/very/long/" + std::string(90, 'p');
             e.editor = std::string(100, 'e') + " -x";
             // PageTop= takes 8 of the 80 characters and 72 zeros take the rest, so the value read
             // is 0.
             e.PageTop = 0;  // other keys keep the 80-character reading: the 7 is cut off
         })},
        // The name is kept to its NUL and marked by one, so that printing refuses it rather
        // than write to "out".
        {"printer_name_holding_a_nul_keeps_one",
         {"[OS/2]", std::string("Printer=out\0.txt", 16)},
         kOs2,
         With([](Expected& e) { e.printer = std::string("out\0", 4); })},
        {"rest_of_a_long_command_line_is_no_header_of_its_own",
         {"[DOS]", "Printer=" + std::string(72, 'x') + "[OS/2]", "Editor=E.EXE"},
         kOs2,
         {}},
        {"rest_of_a_long_command_line_in_a_list_stays_in_its_entry",
         {"[Exclude]", "Editor=" + std::string(73, 'x') + "[OS/2]", "Printer=|x"},
         kOs2,
         With([](Expected& e) {
             // The 7 characters of Editor= and 73 more make 80, so [OS/2] stands just where a
             // second reading would begin. Taken as a header there, it would close the list. In
             // the case before, 8 and 72 make the same 80, and a header found there would let
             // Editor=E.EXE in.
             e.phrases = {"Editor=" + std::string(73, 'x') + "[OS/2]", "Printer=|x"};
         })},
    };
    // Every field of Expected is compared in each case, so a case also shows what its lines leave
    // alone.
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
    // PageTop and the phrase stand beside the commands to show that the rest of the file is still
    // read.
    const std::string bytes = Ini({"[OS/2]", "Printer=|touch printed", "Editor=touch edited",
                                   "PageTop=2", "[Exclude]", "spam"});
    struct {
        const char* name;
        // Null leaves the file as it was written. The int result lets a case hand back what chmod
        // returns.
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
        // Giving a file away takes rights that the one running the tests may lack; where Prepare
        // reports false, the case is passed over.
        if (!testing::Prepare(path, c.prepare)) {
            continue;
        }
        TextStream stream;
        ASSERT_TRUE(stream.Open(path));
        Config config;
        LoadConfig(&stream, kOs2, config);
        const Settings defaults;
        // Ignored commands leave the defaults in place, not empty strings.
        EXPECT_EQ(config.settings.printer, c.trusted ? "|touch printed" : defaults.printer);
        EXPECT_EQ(config.settings.editor, c.trusted ? "touch edited" : defaults.editor);
        // Set when the commands were dropped and the user has yet to be told.
        EXPECT_EQ(config.settings.commands_ignored_untold, !c.trusted);
        EXPECT_EQ(config.settings.PageTop, 2);
        EXPECT_EQ(Texts(config.filters.phrases), std::vector<std::string>{"spam"});
        // The word struct is needed, as the function stat hides the type of that name.
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(config.settings.config_file, IdentityOf(st));
    }
}

TEST(LoadConfig, CtrlZEndsTheFile) {
    // Byte 0x1A is Ctrl-Z. The second PageTop would win if it were read, and the list would have
    // an entry, so both show that reading stopped.
    Config config = Load("[OS/2]\r\nPageTop=1\r\n\x1aPageTop=2\r\n[Exclude]\r\nx\r\n", kOs2);
    EXPECT_EQ(config.settings.PageTop, 1);
    EXPECT_TRUE(config.filters.phrases.empty());
}

TEST(LoadConfig, LastLineWithoutLineEnd) {
    Config config = Load("[OS/2]\r\nEditor=vi", kOs2);
    EXPECT_EQ(config.settings.editor, "vi");
    // This one has LF alone, so a file without CR is covered too.
    Config list = Load("[Exclude]\nlast", kOs2);
    EXPECT_EQ(Texts(list.filters.phrases), std::vector<std::string>{"last"});
}

TEST(LoadConfig, NullStreamChangesNothing) {
    Config config;
    // 99 is not the default, so a LoadConfig that reset the settings would be noticed.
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
    // The blank line between a and b is skipped and does not end the list; the header does.
    ASSERT_TRUE(stream.Open(dir.Write("QUIRE.INI", "a\r\n\r\nb\r\n[DOS]\r\nrest\r\n")));
    std::vector<NameNode> list;
    ReadNameList(&stream, list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b"}));
    // Room for 80 characters and the closing NUL.
    char buf[81];
    ASSERT_NE(stream.ReadLine(buf, 81), nullptr);
    // The header comes back whole, with CR LF read as one newline. Were it swallowed with the list
    // before it, the section it opens would be lost.
    EXPECT_STREQ(buf, "[DOS]\n");
}

// Runs the same load with 0 to 19 allocations allowed, so that the failure falls at a different
// place each time. An entry may be missing afterwards, but one that is there must be whole.
TEST(LoadConfig, OutOfMemoryDropsEntriesButNeverFails) {
    // The texts are longer than what common std::string implementations keep inside the object, so
    // they need memory from the heap. The lengths 40 and 41 tell the two entries apart.
    const std::string bytes =
        Ini({"[Exclude]", std::string(40, 'p'), std::string(41, 'q'), "[OS/2]",
             "Editor=" + std::string(40, 'e'), "Printer=" + std::string(200, 'p')});
    // Loaded while memory is plentiful, as the measure for the entries that survive.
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
            // The inner block ends the failures before the checks below, which may allocate memory
            // themselves.
            testing::FailAllocationsAfter fail(allowed);
            EXPECT_NO_THROW(LoadConfig(&stream, kOs2, config));
        }
        for (const NameNode& entry : config.filters.phrases) {
            EXPECT_TRUE(entry.text == full.filters.phrases[0].text ||
                        entry.text == full.filters.phrases[1].text);
        }
    }
}

// Writes a QUIRE.INI that is the user's own, whatever the umask of the one who runs the tests.
std::string WriteIni(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    testing::WriteFile(path, bytes);
    // With a umask of 002 a new file could be group-writable, and then its Printer= and Editor=
    // lines would be ignored and AddAuthor would refuse it.
    EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
    return path.string();
}

// QUIRE.INI is the current directory's, else the user's own under the configuration home.
TEST(ConfigFile, WhereQuireIniIsFound) {
    // The first place that applies decides alone: an absolute XDG_CONFIG_HOME without a QUIRE.INI
    // does not fall back to ~/.config, but an empty or relative one does.
    struct {
        const char* name;
        bool here;          // a QUIRE.INI in the current directory
        const char* xdg;    // XDG_CONFIG_HOME: "abs" for a directory of the case, else as given
        bool in_xdg;        // a QUIRE.INI under XDG_CONFIG_HOME
        bool in_home;       // a QUIRE.INI under ~/.config
        bool has_home;
        const char* read;   // "here", "xdg", "home" or "" for none
    } cases[] = {
        {"current_directory_first", true, "abs", true, true, true, "here"},
        {"then_xdg_config_home", false, "abs", true, true, true, "xdg"},
        {"xdg_config_home_without_one", false, "abs", false, true, true, ""},
        {"unset_xdg_config_home", false, "", false, true, true, "home"},
        {"relative_xdg_config_home_is_not_taken", false, "cfg", false, true, true, "home"},
        {"no_home", false, "", false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path cwd = dir.path() / "cwd";
        const std::filesystem::path home = dir.path() / "home";
        const std::filesystem::path xdg = dir.path() / "xdg";
        std::filesystem::create_directories(cwd);
        if (c.here) {
            // Each place gets a PageTop of its own, 1 here, 2 under XDG_CONFIG_HOME, 3 under the
            // home and 4 for the relative path, so the number read tells which file it came from.
            WriteIni(cwd / "QUIRE.INI", "[OS/2]\r\nPageTop=1\r\n");
        }
        if (c.in_xdg) {
            WriteIni(xdg / "quire" / "QUIRE.INI", "[OS/2]\r\nPageTop=2\r\n");
        }
        if (c.in_home) {
            WriteIni(home / ".config" / "quire" / "QUIRE.INI", "[OS/2]\r\nPageTop=3\r\n");
        }
        // What a relative XDG_CONFIG_HOME would name from the current directory.
        WriteIni(cwd / "cfg" / "quire" / "QUIRE.INI", "[OS/2]\r\nPageTop=4\r\n");
        UserEnvironment env;
        env.home = c.has_home ? home.string() : "";
        env.config_home = std::string(c.xdg) == "abs" ? xdg.string() : c.xdg;
        // Entered before Read, which looks in the current directory first. A file found there is
        // reported by the bare name QUIRE.INI, the others by their full path.
        InDirectory in(cwd);
        const Config config = ConfigFile(kOs2, env).Read();
        const std::string read = c.read;
        const std::string path = read == "here"  ? "QUIRE.INI"
                                 : read == "xdg" ? (xdg / "quire" / "QUIRE.INI").string()
                                 : read == "home"
                                     ? (home / ".config" / "quire" / "QUIRE.INI").string()
                                     : "";
        // 6 is the default PageTop, left where no file is read.
        const int page_top = read == "here" ? 1 : read == "xdg" ? 2 : read == "home" ? 3 : 6;
        EXPECT_EQ(config.settings.PageTop, page_top);
        EXPECT_EQ(config.settings.config_path, path);
        // Where no file was read, there must be no identity either.
        EXPECT_EQ(config.settings.config_file,
                  path.empty() ? std::nullopt : IdentityOfPath(path));
    }
}

// The user's own QUIRE.INI is taken on the same terms as one in the current directory.
TEST(ConfigFile, CommandsOnlyFromTheUsersOwnFileWhereverItIs) {
    TempDir dir;
    const std::filesystem::path cwd = dir.path() / "cwd";
    std::filesystem::create_directories(cwd);
    UserEnvironment env;
    env.config_home = (dir.path() / "xdg").string();
    env.visual = "vi";
    const std::string ini = WriteIni(dir.path() / "xdg" / "quire" / "QUIRE.INI",
                                     Ini({"[OS/2]", "Printer=|lp", "Editor=emacs", "PageTop=2"}));
    // Group-writable is enough for the commands to be ignored, even though the file lies under the
    // user's own configuration home.
    ASSERT_EQ(::chmod(ini.c_str(), 0664), 0);
    InDirectory in(cwd);
    // One object serves for all the readings below, while the mode of the file changes between
    // them.
    const ConfigFile file(kOs2, env);
    Config config = file.Read();
    EXPECT_EQ(config.settings.printer, "PRN");
    EXPECT_EQ(config.settings.editor, "vi") << "the default editor";
    EXPECT_EQ(config.settings.PageTop, 2);
    EXPECT_TRUE(config.settings.commands_ignored_untold);
    // Read again after C: told once, the user is not told again while the file stays as it is.
    EXPECT_TRUE(file.ReadAgain(config.settings).settings.commands_ignored_untold);
    // Stands for the program having told the user. The settings passed to ReadAgain carry this
    // over, so the next reading leaves the flag clear although the commands are still ignored.
    config.settings.commands_ignored_untold = false;
    EXPECT_FALSE(file.ReadAgain(config.settings).settings.commands_ignored_untold);
    // With the group's right to write gone the commands count, so the next reading takes emacs and
    // no longer reports them as ignored.
    ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
    const Config own = file.ReadAgain(config.settings);
    EXPECT_EQ(own.settings.editor, "emacs");
    EXPECT_FALSE(own.settings.commands_ignored);
}

TEST(ConfigFile, DefaultEditor) {
    TempDir dir;
    const std::filesystem::path bin = dir.path() / "bin";
    const std::filesystem::path other = dir.path() / "other";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(other);
    testing::WriteFile(bin / "sensible-editor", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((bin / "sensible-editor").c_str(), 0755), 0);
    testing::WriteFile(other / "sensible-editor", "not executable\n");
    ASSERT_EQ(::chmod((other / "sensible-editor").c_str(), 0644), 0);
    // The directory whose file can't be run comes first, so the search has to pass over it and go
    // on to bin.
    const std::string with_bin = other.string() + ":" + bin.string();
    // The order tested is the Editor= line, visual, editor, sensible-editor on the path and last
    // Q.EXE. An empty value passes the choice on to the next.
    struct {
        const char* name;
        const char* ini;  // QUIRE.INI of the current directory; null for none
        const char* visual;
        const char* editor;
        std::string path;
        std::string expected;
    } cases[] = {
        {"editor_line_wins", "[OS/2]\r\nEditor=nano\r\n", "vi", "ed", with_bin, "nano"},
        {"no_editor_line", "[OS/2]\r\nPageTop=2\r\n", "vi -f", "ed", with_bin, "vi -f"},
        {"empty_editor_line", "[OS/2]\r\nEditor=nano\r\nEditor=\r\n", "vi", "ed", "",
         "vi"},
        {"no_quire_ini", nullptr, "vi", "ed", "", "vi"},
        {"editor_when_visual_is_empty", nullptr, "", "ed", with_bin, "ed"},
        {"sensible_editor_on_path", nullptr, "", "", with_bin, "sensible-editor"},
        {"sensible_editor_not_executable", nullptr, "", "", other.string(), "Q.EXE"},
        {"nothing_at_all", nullptr, "", "", "", "Q.EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so no QUIRE.INI is left from the one before.
        TempDir cwd;
        if (c.ini != nullptr) {
            WriteIni(cwd.path() / "QUIRE.INI", c.ini);
        }
        UserEnvironment env;
        env.visual = c.visual;
        env.editor = c.editor;
        env.path = c.path;
        InDirectory in(cwd.path());
        // The value is kept as it stands, options included: vi -f comes back whole.
        EXPECT_EQ(ConfigFile(kOs2, env).Read().settings.editor, c.expected);
    }
}

// C edits the file that was read; with none, the user's own, its directories made private.
TEST(ConfigFile, FileToEdit) {
    TempDir dir;
    const std::filesystem::path cwd = dir.path() / "cwd";
    std::filesystem::create_directories(cwd);
    InDirectory in(cwd);
    // Keeps the permission, set-id and sticky bits and drops the file type, so the result compares
    // directly with 0700.
    const auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };

    UserEnvironment env;
    env.config_home = (dir.path() / "a" / "b").string();
    const ConfigFile file(kOs2, env);
    // Nothing was found to read, so ToEdit names the place under config_home and makes the missing
    // directories on the way: a, b and quire.
    const ConfigToEdit fresh = file.ToEdit(file.Read().settings);
    EXPECT_EQ(fresh.error, 0);
    EXPECT_EQ(fresh.path, (dir.path() / "a" / "b" / "quire" / "QUIRE.INI").string());
    EXPECT_EQ(mode(dir.path() / "a"), 0700u);
    EXPECT_EQ(mode(dir.path() / "a" / "b" / "quire"), 0700u);
    EXPECT_FALSE(std::filesystem::exists(fresh.path)) << "the editor makes the file";

    // A file in the current directory is read first and is therefore the one to edit.
    WriteIni(cwd / "QUIRE.INI", "[OS/2]\r\n");
    EXPECT_EQ(file.ToEdit(file.Read().settings).path, "QUIRE.INI");
    // Removed again, or the readings below would find it.
    std::filesystem::remove(cwd / "QUIRE.INI");

    // With neither home nor config_home there is no place of the user's own, which leaves the
    // current directory.
    const ConfigFile homeless(kOs2, UserEnvironment{});
    EXPECT_EQ(homeless.ToEdit(homeless.Read().settings).path, "QUIRE.INI");

    testing::WriteFile(dir.path() / "plain", "a file where a directory should be");
    env.config_home = (dir.path() / "plain").string();
    const ConfigFile blocked(kOs2, env);
    // A directory can't be made below a plain file, and the reason is handed back as an errno
    // value.
    EXPECT_EQ(blocked.ToEdit(blocked.Read().settings).error, ENOTDIR);
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

// X adds the name as a line after the last entry of the authors list in force, in the file's
// own line ends, and changes no other byte; reading the file again gives the list with the
// name after its entries.
TEST(ConfigFile, AddAuthorKeepsEveryOtherByte) {
    // The longest text that makes one entry; one character more would begin a second.
    const std::string a80(80, 'a');
    // The new line goes right after the last entry, before any blank lines that follow. A file
    // holding a CR LF gets CR LF, as does an empty one; LF is used where it is the sole kind. A
    // missing line end is first added to the last entry or line. Without an authors section an
    // [Authors] header is written as well. Text from a Ctrl-Z on stays behind the addition,
    // because a name put after it would not be read.
    struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"crlf",
         "[OS/2]\r\nEditor=e\r\n[Authors]\r\nAnn\r\nBob\r\n[Exclude]\r\nx\r\n",
         "[OS/2]\r\nEditor=e\r\n[Authors]\r\nAnn\r\nBob\r\nCarl McCaskey\r\n[Exclude]\r\nx\r\n"},
        {"lf_alone", "[Authors]\nAnn\nBob\n[Exclude]\nx\n",
         "[Authors]\nAnn\nBob\nCarl McCaskey\n[Exclude]\nx\n"},
        {"mixed_line_ends_take_crlf", "[Authors]\nAnn\r\n", "[Authors]\nAnn\r\nCarl McCaskey\r\n"},
        {"no_final_line_end", "[Assholes]\r\nAnn", "[Assholes]\r\nAnn\r\nCarl McCaskey\r\n"},
        {"no_authors_section", "[OS/2]\r\nPrinter=LPT1\r\n",
         "[OS/2]\r\nPrinter=LPT1\r\n[Authors]\r\nCarl McCaskey\r\n"},
        {"no_authors_section_nor_final_line_end", "[OS/2]\nPrinter=LPT1",
         "[OS/2]\nPrinter=LPT1\n[Authors]\nCarl McCaskey\n"},
        {"empty_file", "", "[Authors]\r\nCarl McCaskey\r\n"},
        {"assholes_only_and_blank_lines_after_the_entries", "[Assholes]\r\nAnn\r\n\r\n[DOS]\r\n",
         "[Assholes]\r\nAnn\r\nCarl McCaskey\r\n\r\n[DOS]\r\n"},
        {"both_names_the_last_with_entries",
         "[Assholes]\r\nAnn\r\n[Authors]\r\nBob\r\n  \r\n[Exclude]\r\n",
         "[Assholes]\r\nAnn\r\n[Authors]\r\nBob\r\nCarl McCaskey\r\n  \r\n[Exclude]\r\n"},
        {"only_an_earlier_section_holds_entries",
         "[Authors]\r\nAnn\r\n[Exclude]\r\nx\r\n[Assholes]\r\n\r\n[OS/2]\r\n",
         "[Authors]\r\nAnn\r\nCarl McCaskey\r\n[Exclude]\r\nx\r\n[Assholes]\r\n\r\n[OS/2]\r\n"},
        {"entry_with_blanks_after_it", "[Authors]\r\n  Ann \t\r\n",
         "[Authors]\r\n  Ann \t\r\nCarl McCaskey\r\n"},
        {"nothing_after_a_ctrl_z_is_read", "[OS/2]\r\n\x1a[Authors]\r\nZed\r\n",
         "[OS/2]\r\n[Authors]\r\nCarl McCaskey\r\n\x1a[Authors]\r\nZed\r\n"},
        {"last_entry_ends_at_a_ctrl_z", "[Authors]\r\nAnn\x1a",
         "[Authors]\r\nAnn\r\nCarl McCaskey\r\n\x1a"},
        {"entry_of_80_characters", "[Authors]\r\n" + a80 + "\r\n",
         "[Authors]\r\n" + a80 + "\r\nCarl McCaskey\r\n"},
        // The rest of a longer line is read as a line of its own; here it ends the section.
        {"long_line_whose_rest_is_a_header", "[Authors]\r\n" + a80 + "[Bob]\r\n",
         "[Authors]\r\n" + a80 + "\r\nCarl McCaskey\r\n[Bob]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        InDirectory in(dir.path());
        const std::string path = WriteIni(dir.path() / "QUIRE.INI", c.before);
        const ConfigFile file(kOs2, UserEnvironment{});
        const Config before = file.Read();
        // The path is relative, so AddAuthor has to run in the same directory as Read did.
        ASSERT_EQ(before.settings.config_path, "QUIRE.INI");
        const ListChange change = file.AddAuthor(before.settings, "Carl McCaskey");
        EXPECT_EQ(change.result, ListChange::Result::kChanged) << change.message;
        EXPECT_EQ(testing::ReadFile(path), c.after);
        // Built from the list read before, which shows that the old entries keep their order and
        // the name goes to the end.
        std::vector<std::string> authors = Texts(before.filters.authors);
        authors.push_back("Carl McCaskey");
        // Right bytes are not enough: a name put in a section that is not in force would be
        // missing from the list when the file is read again.
        EXPECT_EQ(Texts(file.Read().filters.authors), authors);
        EXPECT_EQ(Texts(file.Read().filters.phrases), Texts(before.filters.phrases));
        // Nothing is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// For a link this gives the mode of the file it leads to, as stat follows links.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The file that is changed: the one read, through a link, with its mode; else the user's own,
// made with its directory as C makes it; never one that is not the user's.
TEST(ConfigFile, AddAuthorChangesTheFileInForce) {
    const std::string kBefore = "[Authors]\r\nAnn\r\n";
    const std::string kAfter = "[Authors]\r\nAnn\r\nBob\r\n";
    {
        SCOPED_TRACE("mode kept");
        TempDir dir;
        InDirectory in(dir.path());
        const std::string path = WriteIni(dir.path() / "QUIRE.INI", kBefore);
        // 0604 differs from the 0644 that WriteIni sets, so a file made anew with ordinary rights
        // would be noticed. Neither group nor others can write to it, so AddAuthor still accepts
        // it.
        ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
        const ConfigFile file(kOs2, UserEnvironment{});
        EXPECT_EQ(file.AddAuthor(file.Read().settings, "Bob").result,
                  ListChange::Result::kChanged);
        EXPECT_EQ(testing::ReadFile(path), kAfter);
        EXPECT_EQ(ModeOf(path), 0604u);
    }
    {
        SCOPED_TRACE("through a symbolic link");
        TempDir dir;
        InDirectory in(dir.path());
        const std::string target = WriteIni(dir.path() / "kept" / "mine.ini", kBefore);
        // The link's target is relative and counts from the directory that holds the link.
        std::filesystem::create_symlink("kept/mine.ini", dir.path() / "QUIRE.INI");
        const ConfigFile file(kOs2, UserEnvironment{});
        EXPECT_EQ(file.AddAuthor(file.Read().settings, "Bob").result,
                  ListChange::Result::kChanged);
        // A file put in the link's place would leave mine.ini as it was, so both the link and its
        // target are checked.
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "QUIRE.INI"));
        EXPECT_EQ(testing::ReadFile(target), kAfter);
        EXPECT_EQ(ModeOf(target), 0644u);
    }
    {
        SCOPED_TRACE("none read: the user's own is made");
        TempDir dir;
        const std::filesystem::path cwd = dir.path() / "cwd";
        // cwd holds no QUIRE.INI, so Read finds none and the new file belongs under config_home.
        std::filesystem::create_directories(cwd);
        InDirectory in(cwd);
        UserEnvironment env;
        env.config_home = (dir.path() / "cfg").string();
        const ConfigFile file(kOs2, env);
        EXPECT_EQ(file.AddAuthor(file.Read().settings, "Bob").result,
                  ListChange::Result::kChanged);
        const std::filesystem::path made = dir.path() / "cfg" / "quire" / "QUIRE.INI";
        // A file made from nothing gets the header as well as the name, with CR LF as for an empty
        // one.
        EXPECT_EQ(testing::ReadFile(made), "[Authors]\r\nBob\r\n");
        EXPECT_EQ(ModeOf(dir.path() / "cfg" / "quire"), 0700u);
        EXPECT_EQ(Texts(file.Read().filters.authors), std::vector<std::string>{"Bob"});
        EXPECT_FALSE(std::filesystem::exists(cwd / "QUIRE.INI"));
    }
    // Two ways in which a file is no longer the user's alone; Prepare applies each to the path.
    int (*const foreign[])(const char*) = {testing::GiveToAnotherUser, testing::MakeGroupWritable};
    for (auto make_foreign : foreign) {
        SCOPED_TRACE(make_foreign == testing::GiveToAnotherUser ? "another user's"
                                                                : "group-writable");
        TempDir dir;
        InDirectory in(dir.path());
        const std::string path = WriteIni(dir.path() / "QUIRE.INI", kBefore);
        if (!testing::Prepare(path, make_foreign)) {
            continue;
        }
        const ConfigFile file(kOs2, UserEnvironment{});
        const Settings settings = file.Read().settings;
        // MayChange gives the answer beforehand, but AddAuthor refuses by itself too, so a caller
        // that did not ask still changes nothing.
        EXPECT_FALSE(file.MayChange(settings));
        EXPECT_EQ(file.AddAuthor(settings, "Bob").result, ListChange::Result::kNotYours);
        EXPECT_EQ(testing::ReadFile(path), kBefore);
    }
}

// A file that cannot be changed is named with what failed, and nothing is made in its place.
TEST(ConfigFile, AddAuthorFailureIsSaid) {
    TempDir dir;
    UserEnvironment env;
    env.config_home = (dir.path() / "cfg").string();
    const std::filesystem::path ini = dir.path() / "cfg" / "quire" / "QUIRE.INI";
    WriteIni(ini, "[Authors]\r\nAnn\r\n");
    InDirectory in(dir.path());
    const ConfigFile file(kOs2, env);
    // Taken while the file is still there; AddAuthor below works from this path after it has
    // stopped leading to a file.
    const Settings settings = file.Read().settings;
    ASSERT_EQ(settings.config_path, ini.string());
    // Its directory has become a plain file since it was read.
    std::filesystem::remove_all(dir.path() / "cfg" / "quire");
    // A plain file in the middle of a path makes the system fail with ENOTDIR, whose text ends the
    // message expected below.
    testing::WriteFile(dir.path() / "cfg" / "quire", "no directory");
    const ListChange change = file.AddAuthor(settings, "Bob");
    EXPECT_EQ(change.result, ListChange::Result::kFailed);
    EXPECT_EQ(change.message, "Cannot change " + ini.string() + ": Not a directory");
    EXPECT_EQ(testing::ReadFile(dir.path() / "cfg" / "quire"), "no directory");
}

TEST(IsListEntry, OnlyWhatReadsBackAsTheSameEntry) {
    EXPECT_TRUE(IsListEntry("Carl McCaskey"));
    // 80 characters is the limit, as 81 would be read back as two entries.
    EXPECT_TRUE(IsListEntry(std::string(80, 'a')));
    // A bracket inside the text does no harm, since a header has to begin with one.
    EXPECT_TRUE(IsListEntry("Ann ] Bob"));
    // Each of these would read back as something else: an empty line is skipped, blanks at the
    // ends are trimmed, a line end splits the text, [Bob] closes the section and Ctrl-Z ends the
    // file. The last one is given its length of 3, or the string would stop before the NUL.
    const std::string refused[] = {"",       std::string(81, 'a'), " Ann",        "\tAnn",
                                   "Ann ",   "Ann\r",              "A\nB",        "[Bob]",
                                   "A\x1a",  std::string("A\0B", 3)};
    for (const std::string& text : refused) {
        EXPECT_FALSE(IsListEntry(text)) << text;
    }
}

}  // namespace
}  // namespace quire
