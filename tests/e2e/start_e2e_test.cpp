// How the program starts, end to end: a name in any letter case, the character set of the
// user's locale, a directory to choose from, the user's own QUIRE.INI, the editor the environment names, QUIRE.INI read again once C has
// edited it, and the articles it hides: counted, shown by H, and an author added by X.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_terminal.h"
#include "e2e/reading_model.h"
#include "support/lines.h"
#include "support/temp_dir.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;
using namespace e2e;

// Four articles; Bob's holds the phrase "buy now".
std::string Issue() {
    return CrLfLines({"  Masthead", kSectionRule, "Articles", kSectionRule,
                      "One", "By: Ann", "text", kArticleRule,
                      "Two", "By: Bob", "buy now", kArticleRule,
                      "Three", "By: Cy", "text", kArticleRule,
                      "Four", "By: Dee", "text", kSectionRule,
                      "Closing", kSectionRule, "The end."});
}

// The titles of the article list, top to bottom, and the one highlighted.
std::vector<std::string> Titles(const PtyTerminal& t) {
    std::vector<std::string> titles;
    for (int row = 1; row <= kRows - 3; ++row) {
        const std::string line = TrimRight(t.RowText(row, 2, 75));
        if (line.size() > 1 && line[0] == '"') {
            titles.push_back(line.substr(1, line.find('"', 1) - 1));
        }
    }
    return titles;
}

std::string Selected(const PtyTerminal& t) {
    const std::vector<int> rows = HighlightedRows(t);
    if (rows.size() != 1) {
        return "";
    }
    const std::string line = TrimRight(t.RowText(rows[0], 2, 75));
    return line.size() > 1 ? line.substr(1, line.find('"', 1) - 1) : line;
}

// QUIRE.INI as the user's own file, whatever the umask of the one who runs the tests.
void WriteIni(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    WriteFile(path, bytes);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write |
                              fs::perms::group_read | fs::perms::others_read);
}

struct Reader {
    PtyTerminal term;

    void Start(const std::vector<std::string>& args, const fs::path& cwd,
               const PtyTerminal::Environment& env = PtyTerminal::DefaultEnvironment()) {
        ASSERT_TRUE(term.Start(args, cwd, kRows, 80, env));
    }

    void WaitForSections() {
        ASSERT_TRUE(term.WaitUntil(
            [&] { return term.RowText(0).find(" Sections ") != std::string::npos; }))
            << term.ScreenText();
        ASSERT_TRUE(term.WaitStable(kQuietMs));
    }

    // The article list, once it shows titles.
    void ShowArticles(const std::vector<std::string>& titles) {
        term.SendKeys("a");
        ASSERT_TRUE(term.WaitUntil([&] { return Titles(term) == titles; })) << term.ScreenText();
    }

    void Leave() {
        term.Esc();
        EXPECT_EQ(term.WaitExit(), 0) << term.ScreenText();
    }
};

TEST(Names, ALowerCaseNameOpensTheIssueOfAnyCase) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    WriteFile(root / "FIDO1227.NWS", Issue());
    Reader run;
    ASSERT_NO_FATAL_FAILURE(run.Start({"fido1227"}, root));
    ASSERT_NO_FATAL_FAILURE(run.WaitForSections());
    EXPECT_NE(run.term.RowText(kRows - 2).find((root / "FIDO1227.NWS").string()),
              std::string::npos)
        << run.term.ScreenText();
    run.Leave();
}

// The frame is sent in the character set the user's locale names for characters: UTF-8 when
// it is one, line drawing by the terminal's alternate set otherwise. A category that does not
// decide it, naming a locale this machine lacks, changes nothing.
TEST(Locale, TheFrameIsSentInTheCharacterSetOfTheUsersLocale) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    WriteFile(root / "FIDO1227.NWS", Issue());
    struct Case {
        const char* name;
        PtyTerminal::Environment variables;
        bool utf8;
    };
    const Case cases[] = {
        {"utf8", {{"LANG", "C.UTF-8"}}, true},
        {"utf8_time_missing", {{"LANG", "C.UTF-8"}, {"LC_TIME", "xx_XX.UTF-8"}}, true},
        {"utf8_messages_missing", {{"LANG", "C.UTF-8"}, {"LC_MESSAGES", "xx_XX.UTF-8"}}, true},
        {"ascii", {{"LANG", "C"}}, false},
        {"all_wins", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal::Environment env = PtyTerminal::DefaultEnvironment();
        for (const auto& [name, value] : c.variables) {
            env[name] = value;
        }
        Reader run;
        ASSERT_NO_FATAL_FAILURE(run.Start({"FIDO1227.NWS"}, root, env));
        ASSERT_NO_FATAL_FAILURE(run.WaitForSections());
        const std::string& sent = run.term.Transcript();
        const bool utf8_corner = sent.find("\xe2\x94\x8c") != std::string::npos;  // U+250C
        const bool alternate_set = sent.find("\x1b(0") != std::string::npos;
        EXPECT_EQ(utf8_corner, c.utf8);
        EXPECT_EQ(alternate_set, !c.utf8);
        run.Leave();
    }
}

// A directory argument runs the chooser there, with that directory's QUIRE.INI, not the one
// of the directory the program was started in.
TEST(DirectoryArgument, TheChooserRunsThereAsIfStartedThere) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    const fs::path issues = root / "issues";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(issues);
    WriteFile(issues / "FIDO1227.NWS", Issue());
    WriteIni(issues / "QUIRE.INI", "[Exclude]\r\nbuy now\r\n");
    fs::create_directories(elsewhere);
    WriteIni(elsewhere / "QUIRE.INI", "[Assholes]\r\nAnn\r\n");
    for (const std::string& arg : {std::string("../issues"), std::string("../issues/*"),
                                   issues.string()}) {
        SCOPED_TRACE(arg);
        Reader run;
        PtyTerminal& t = run.term;
        ASSERT_NO_FATAL_FAILURE(run.Start({arg}, elsewhere));
        ASSERT_TRUE(t.WaitUntil([&] {
            return t.RowText(0).find(kChooserTitle) != std::string::npos &&
                   TrimRight(t.RowText(1, 2, 75)) == "FIDO1227.NWS";
        })) << t.ScreenText();
        t.Enter();
        ASSERT_NO_FATAL_FAILURE(run.WaitForSections());
        EXPECT_NE(t.RowText(kRows - 2).find((issues / "FIDO1227.NWS").string()),
                  std::string::npos)
            << t.ScreenText();
        ASSERT_NO_FATAL_FAILURE(run.ShowArticles({"One", "Three", "Four"}));
        t.Esc();
        ASSERT_TRUE(t.WaitUntil(
            [&] { return t.RowText(0).find(kChooserTitle) != std::string::npos; }))
            << t.ScreenText();
        run.Leave();
    }
}

// With no QUIRE.INI anywhere, C runs $EDITOR on the user's own file, its directory made for
// the user alone; the file is read again at once, the newsletter indexed again with it and the
// selection kept. The next start reads it, unless the current directory has its own.
TEST(UserConfig, EditedWithEditorReadAgainAndReadAtTheNextStart) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    const fs::path news = root / "news";
    fs::create_directories(news);
    WriteFile(news / "FIDO1227.NWS", Issue());
    // A configuration home whose path the shell would split or unquote.
    const fs::path config_home = root / "it's my conf";
    const fs::path user_ini = config_home / "quire" / "QUIRE.INI";
    const fs::path log = root / "edited.log";
    const fs::path editor = root / "edit";
    WriteFile(editor, "#!/bin/sh\n"
                      "printf '%s\\n' \"$1\" >>'" + log.string() + "'\n"
                      "printf '[Exclude]\\r\\nbuy now\\r\\n' >\"$1\"\n");
    fs::permissions(editor, fs::perms::owner_all);
    PtyTerminal::Environment env = PtyTerminal::DefaultEnvironment();
    env["HOME"] = (root / "home").string();
    env["XDG_CONFIG_HOME"] = config_home.string();
    env["EDITOR"] = editor.string();
    {
        Reader run;
        PtyTerminal& t = run.term;
        ASSERT_NO_FATAL_FAILURE(run.Start({"FIDO1227.NWS"}, news, env));
        ASSERT_NO_FATAL_FAILURE(run.WaitForSections());
        ASSERT_NO_FATAL_FAILURE(run.ShowArticles({"One", "Two", "Three", "Four"}));
        t.Down();
        t.Down();
        ASSERT_TRUE(t.WaitUntil([&] { return Selected(t) == "Three"; })) << t.ScreenText();
        t.SendKeys("c");
        ASSERT_TRUE(t.WaitUntil([&] {
            return Titles(t) == std::vector<std::string>{"One", "Three", "Four"} &&
                   Selected(t) == "Three";
        })) << t.ScreenText();
        run.Leave();
    }
    EXPECT_EQ(ReadFile(log), user_ini.string() + "\n");
    for (const fs::path& made : {config_home, config_home / "quire"}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }
    {
        SCOPED_TRACE("next start");
        Reader run;
        ASSERT_NO_FATAL_FAILURE(run.Start({"FIDO1227.NWS"}, news, env));
        ASSERT_NO_FATAL_FAILURE(run.WaitForSections());
        ASSERT_NO_FATAL_FAILURE(run.ShowArticles({"One", "Three", "Four"}));
        run.Leave();
    }
    {
        SCOPED_TRACE("a QUIRE.INI in the current directory");
        WriteIni(news / "QUIRE.INI", "[Assholes]\r\nAnn\r\n");
        Reader run;
        ASSERT_NO_FATAL_FAILURE(run.Start({"FIDO1227.NWS"}, news, env));
        ASSERT_NO_FATAL_FAILURE(run.WaitForSections());
        ASSERT_NO_FATAL_FAILURE(run.ShowArticles({"Two", "Three", "Four"}));
        run.Leave();
    }
}

// The rows of the list as they stand, up to the first empty one.
std::vector<std::string> ListRows(const PtyTerminal& t) {
    std::vector<std::string> rows;
    for (int row = 1; row <= kRows - 3; ++row) {
        std::string line = TrimRight(t.RowText(row, 2, 75));
        if (line.empty()) {
            break;
        }
        rows.push_back(line);
    }
    return rows;
}

// X asks, changes nothing on n, and on y adds the author to QUIRE.INI in its own line ends,
// every other byte kept; the list, its count of hidden articles and the next start follow.
// H shows the hidden ones meanwhile.
TEST(Hiding, XAddsTheAuthorAndHShowsTheHidden) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    WriteFile(root / "FIDO1227.NWS", Issue());
    // LF line ends, entries in two sections of which only the first holds any.
    const std::string before = "[OS/2]\nPageTop=3\n[Assholes]\nNobody Here\n\n[Exclude]\n"
                               "buy now\n[Authors]\n";
    const std::string after = "[OS/2]\nPageTop=3\n[Assholes]\nNobody Here\nCy\n\n[Exclude]\n"
                              "buy now\n[Authors]\n";
    WriteIni(root / "QUIRE.INI", before);
    {
        Reader run;
        PtyTerminal& t = run.term;
        ASSERT_NO_FATAL_FAILURE(run.Start({"FIDO1227.NWS"}, root));
        ASSERT_NO_FATAL_FAILURE(run.WaitForSections());
        ASSERT_NO_FATAL_FAILURE(run.ShowArticles({"One", "Three", "Four"}));
        EXPECT_NE(t.RowText(0).find(" Articles (1 hidden) "), std::string::npos) << t.RowText(0);
        t.SendKeys("h");
        ASSERT_TRUE(t.WaitUntil([&] {
            return ListRows(t) == std::vector<std::string>{
                                      "\"One\" by Ann (3)", "(hidden) \"Two\" by Bob (3)",
                                      "\"Three\" by Cy (3)", "\"Four\" by Dee (3)"};
        })) << t.ScreenText();
        t.SendKeys("h");
        ASSERT_TRUE(t.WaitUntil([&] { return ListRows(t).size() == 3; })) << t.ScreenText();
        t.Down();
        ASSERT_TRUE(t.WaitUntil([&] { return Selected(t) == "Three"; })) << t.ScreenText();
        t.SendKeys("x");
        ASSERT_TRUE(t.WaitUntil(
            [&] { return StatusRow(t) == " Hide every article by Cy? (y/n)"; }))
            << t.ScreenText();
        t.SendKeys("n");
        ASSERT_TRUE(t.WaitUntil([&] { return StatusRow(t) != " Hide every article by Cy? (y/n)"; }))
            << t.ScreenText();
        ASSERT_TRUE(t.WaitStable(kQuietMs));
        EXPECT_EQ(ReadFile(root / "QUIRE.INI"), before);
        EXPECT_EQ(Titles(t), (std::vector<std::string>{"One", "Three", "Four"}));
        t.SendKeys("x");
        ASSERT_TRUE(t.WaitUntil(
            [&] { return StatusRow(t) == " Hide every article by Cy? (y/n)"; }))
            << t.ScreenText();
        t.SendKeys("Y");
        ASSERT_TRUE(t.WaitUntil([&] {
            return Titles(t) == std::vector<std::string>{"One", "Four"} && Selected(t) == "Four" &&
                   t.RowText(0).find(" Articles (2 hidden) ") != std::string::npos;
        })) << t.ScreenText();
        EXPECT_EQ(ReadFile(root / "QUIRE.INI"), after);
        EXPECT_EQ(t.BellCount(), 0);
        run.Leave();
    }
    {
        SCOPED_TRACE("next start");
        Reader run;
        ASSERT_NO_FATAL_FAILURE(run.Start({"FIDO1227.NWS"}, root));
        ASSERT_NO_FATAL_FAILURE(run.WaitForSections());
        ASSERT_NO_FATAL_FAILURE(run.ShowArticles({"One", "Four"}));
        run.Leave();
    }
}

}  // namespace
}  // namespace quire::testing
