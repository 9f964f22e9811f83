#include "platform/command.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace quire {
namespace {

// A quoted word reaches the command as exactly its bytes, whatever the shell would make of
// them unquoted.
TEST(QuoteForShell, TheShellGivesBackTheWordItself) {
    testing::TempDir dir;
    const std::string out = (dir.path() / "out").string();
    for (const std::string word :
         {"QUIRE.INI", "/home/user/.config/quire/QUIRE.INI", "with blank", "it's", "'",
          "$HOME", "`id`", "a;b|c&d", "*", "~", "-n", "tab\there", "new\nline", "\\", "\"x\"",
          ""}) {
        SCOPED_TRACE(word);
        const std::string quoted = QuoteForShell(word);
        ASSERT_EQ(RunShellCommand("printf '%s' " + quoted + " >" + out), 0);
        EXPECT_EQ(testing::ReadFile(out), word);
    }
}

TEST(QuoteForShell, PlainWordsStayAsTheyAre) {
    EXPECT_EQ(QuoteForShell("QUIRE.INI"), "QUIRE.INI");
    EXPECT_EQ(QuoteForShell("/home/user/.config/quire/QUIRE.INI"),
              "/home/user/.config/quire/QUIRE.INI");
    EXPECT_EQ(QuoteForShell("it's"), "'it'\\''s'");
    EXPECT_EQ(QuoteForShell(""), "''");
}

}  // namespace
}  // namespace quire
