/*
 * Checks that extraction never takes over an existing name, and that cleanup later deletes the
 * very file that was made and nothing put in its place. CreateExtracted makes a file inside a
 * directory given as a descriptor and the file is then remembered, which HasExtracted reports and
 * RemoveExtracted ends. That record is shared by the whole process, so each test here ends with
 * nothing remembered. The main test creates a file, changes the directory behind its back,
 * removes, and compares what is left on disk.
 */
#include "platform/ends.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/unique_fd.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The descriptor stays with the directory itself, so renaming the path afterwards does not change
// which directory it means.
UniqueFd OpenDirectory(const fs::path& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// What happens to an extracted issue's name between its creation and its removal, and what
// must be there afterwards.
TEST(RemoveExtracted, RemovesOnlyTheFileItMade) {
    struct {
        const char* name;
        // Given the directory extracted into (rA under root), changes things meanwhile.
        std::function<void(const fs::path& root)> meanwhile;
        // A link to a file is listed too, with the content of the file it points to, which is why
        // the link case expects the same text under both names.
        std::map<std::string, std::string> left;  // every file then under root: its content
    } cases[] = {
        {"untouched", [](const fs::path&) {}, {}},
        {"directory_moved_and_replaced",
         [](const fs::path& root) {
             // The extracted file moves along into rB. The expected map has no rB entry, so the
             // removal must follow the directory and not the path rA, where another file now has
             // the same name.
             fs::rename(root / "rA", root / "rB");
             fs::create_directory(root / "rA");
             testing::WriteFile(root / "rA" / "FIDO1227.NWS", "precious\n");
         },
         {{"rA/FIDO1227.NWS", "precious\n"}}},
        {"file_replaced_under_its_name",
         [](const fs::path& root) {
             fs::remove(root / "rA" / "FIDO1227.NWS");
             testing::WriteFile(root / "rA" / "FIDO1227.NWS", "precious\n");
         },
         {{"rA/FIDO1227.NWS", "precious\n"}}},
        {"file_renamed_and_a_link_put_in_its_place",
         [](const fs::path& root) {
             fs::rename(root / "rA" / "FIDO1227.NWS", root / "rA" / "KEPT.NWS");
             fs::create_symlink("KEPT.NWS", root / "rA" / "FIDO1227.NWS");
         },
         {{"rA/KEPT.NWS", "extracted"}, {"rA/FIDO1227.NWS", "extracted"}}},
        {"file_already_gone",
         [](const fs::path& root) { fs::remove(root / "rA" / "FIDO1227.NWS"); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path root = dir.path();
        fs::create_directory(root / "rA");
        {
            // Both descriptors close at the end of this block, so the removal below has to work
            // without them.
            const UniqueFd here = OpenDirectory(root / "rA");
            const UniqueFd file(CreateExtracted(here.get(), "FIDO1227.NWS"));
            ASSERT_TRUE(file);
            ASSERT_EQ(::write(file.get(), "extracted", 9), 9);
        }
        EXPECT_TRUE(HasExtracted());
        c.meanwhile(root);
        RemoveExtracted();
        EXPECT_FALSE(HasExtracted());
        RemoveExtracted();  // a second time does nothing
        std::map<std::string, std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_directory()) {
                left[entry.path().lexically_relative(root).string()] = testing::ReadFile(entry.path());
            }
        }
        EXPECT_EQ(left, c.left);
    }
}

TEST(CreateExtracted, NeverOverAnExistingName) {
    TempDir dir;
    dir.Write("FIDO1227.NWS", "mine");
    dir.Write("target", "mine");
    std::filesystem::create_symlink("target", dir.path() / "LINK.NWS");
    // A creation that followed this link would make the file gone, which the last check looks for.
    std::filesystem::create_symlink("gone", dir.path() / "DANGLING.NWS");
    const UniqueFd here = OpenDirectory(dir.path());
    for (const char* name : {"FIDO1227.NWS", "LINK.NWS", "DANGLING.NWS"}) {
        SCOPED_TRACE(name);
        // Cleared so that an EEXIST left by an earlier round cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(CreateExtracted(here.get(), name), -1);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_FALSE(HasExtracted());
    }
    // These are not names of a plain entry in the directory. They must fail with -1, while errno
    // is left open.
    for (const char* name : {"", "a/b", "..", "."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CreateExtracted(here.get(), name), -1);
        EXPECT_FALSE(HasExtracted());
    }
    EXPECT_EQ(testing::ReadFile(dir.path() / "FIDO1227.NWS"), "mine");
    EXPECT_EQ(testing::ReadFile(dir.path() / "target"), "mine");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
}

TEST(CreateExtracted, ASecondIssueRemovesTheFirst) {
    TempDir dir;
    const UniqueFd here = OpenDirectory(dir.path());
    // The first descriptor stays open although the next call removes its name.
    UniqueFd first(CreateExtracted(here.get(), "FIDO1227.NWS"));
    UniqueFd second(CreateExtracted(here.get(), "FIDO1228.NWS"));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "FIDO1227.NWS"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "FIDO1228.NWS"));
    RemoveExtracted();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "FIDO1228.NWS"));
}

}  // namespace
}  // namespace quire
