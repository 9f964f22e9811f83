/*
 * Checks which files a library walk picks up and in what order, by building small folder trees and
 * comparing the paths found. The cases cover name matching, links, folders that cannot be read and
 * names given directly. The last test feeds a walk of a very full folder into the catalogue
 * builder and uses inotify to see which files were opened on the way.
 */
#include "library/walk.h"

#include <sys/inotify.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "library/catalogue.h"
#include "library/library_fixtures.h"
#include "platform/unique_fd.h"
#include "support/posix.h"
#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::InDirectory;
using testing::TempDir;
namespace fs = std::filesystem;

// Keeps the walk's order, so comparing the result with a list checks the order too.
std::vector<std::string> Wheres(const WalkResult& r) {
    std::vector<std::string> wheres;
    for (const FoundFile& f : r.files) {
        wheres.push_back(f.where);
    }
    return wheres;
}

TEST(IsCandidateName, IssueNamesAndArchiveNamesInAnyCase) {
    for (const char* name : {"FIDO1227.NWS", "x.nws", "notes.Txt", "1999.zip", "FIDO1423.ZIP",
                             "QUIRE1227.LZH", "fido1112.lzh", "a.lha", "b.7z", "c.tar", "d.tgz",
                             "e.tar.gz", "f.TAR.BZ2", "g.tbz2", "h.tbz", "i.tar.xz", "j.txz"}) {
        EXPECT_TRUE(IsCandidateName(name)) << name;
    }
    // A name that is only an extension is refused, and so is a compressed file without a tar
    // inside its name: x.gz fails where e.tar.gz passes.
    for (const char* name : {"README", ".nws", "x.nws.bak", "x.doc", "x.gz", "x.bz2", "x.xz",
                             "nws", "x.zipx"}) {
        EXPECT_FALSE(IsCandidateName(name)) << name;
    }
    EXPECT_TRUE(IsIssueName("A.TXT"));
    EXPECT_FALSE(IsIssueName("A.ZIP"));
}

class WalkOfFolder : public ::testing::Test {
  protected:
    void Touch(const std::string& where) {
        const fs::path path = dir_.path() / where;
        fs::create_directories(path.parent_path());
        testing::WriteFile(path, "x");
    }
    TempDir dir_;
};

TEST_F(WalkOfFolder, EveryFolderBelowInByteOrderOnlyCandidateNames) {
    Touch("b/FIDO0202.NWS");
    Touch("a/z/deep.txt");
    Touch("a/FIDO0101.NWS");
    Touch("a/readme.doc");
    Touch("top.zip");
    Touch("B.TXT");
    fs::create_directories(dir_.path() / "empty");
    InDirectory in(dir_.path());
    const WalkResult r = WalkDirectory(".");
    // A folder's own files come before those of its subfolders, and upper case sorts before lower:
    // B.TXT, then top.zip, then all of a, then b. Walking "." puts no "./" in front.
    EXPECT_EQ(Wheres(r), (std::vector<std::string>{"B.TXT", "top.zip", "a/FIDO0101.NWS",
                                                   "a/z/deep.txt", "b/FIDO0202.NWS"}));
    EXPECT_EQ(r.folders_unreadable, 0);
    EXPECT_EQ(r.files[0].size, 1u);
}

TEST_F(WalkOfFolder, LinksToFoldersAreNeverFollowedLinksToFilesAre) {
    Touch("real/FIDO0101.NWS");
    // This link leads back to the folder being walked, so following it would go round in circles;
    // following "again" would list the same issue twice.
    fs::create_directory_symlink("..", dir_.path() / "real" / "loop");
    fs::create_directory_symlink("real", dir_.path() / "again");
    fs::create_symlink("real/FIDO0101.NWS", dir_.path() / "link.nws");
    fs::create_symlink("nowhere", dir_.path() / "dangling.nws");
    InDirectory in(dir_.path());
    const WalkResult r = WalkDirectory(".");
    EXPECT_EQ(Wheres(r), (std::vector<std::string>{"link.nws", "real/FIDO0101.NWS"}));
    EXPECT_EQ(r.folders_unreadable, 0);
}

TEST_F(WalkOfFolder, AnUnreadableFolderIsSkippedAndCounted) {
    Touch("locked/FIDO0101.NWS");
    Touch("open/FIDO0102.NWS");
    fs::permissions(dir_.path() / "locked", fs::perms::none);
    const bool counted = testing::WherePermissionsHold(dir_.path(), [&] {
        InDirectory in(dir_.path());
        const WalkResult r = WalkDirectory(".");
        const bool right = Wheres(r) == std::vector<std::string>{"open/FIDO0102.NWS"} &&
                           r.folders_unreadable == 1;
        if (!right) {
            std::printf("walked %zu files, %d folders unreadable\n", r.files.size(),
                        r.folders_unreadable);
        }
        return right;
    });
    // Without these rights an ordinary user could not delete the file inside, and the temporary
    // folder could not be cleared away.
    fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
    EXPECT_TRUE(counted);
}

TEST_F(WalkOfFolder, NamedFilesFoldersAndTheRestSkipped) {
    Touch("any.name");
    Touch("sub/FIDO0101.NWS");
    Touch("sub/x.doc");
    // Opening a pipe for reading normally blocks until a writer comes, so a walk that tried it
    // could hang here.
    ASSERT_EQ(::mkfifo((dir_.path() / "pipe").c_str(), 0600), 0);
    InDirectory in(dir_.path());
    const WalkResult r = WalkNames({"any.name", "sub/", "missing.nws", "pipe", "/dev/null"});
    EXPECT_EQ(Wheres(r), (std::vector<std::string>{"any.name", "sub/FIDO0101.NWS"}));
    EXPECT_TRUE(r.files[0].named);
    EXPECT_FALSE(r.files[1].named);
    // The three are missing.nws, pipe and /dev/null. A file passed over inside a named folder,
    // such as sub/x.doc, does not count.
    EXPECT_EQ(r.names_skipped, 3);
}

// Among a great many other files, the library opens only the names it may take: the kernel's
// report of every open in the folder says which.
TEST_F(WalkOfFolder, AmongManyOtherFilesOnlyCandidatesAreOpened) {
    constexpr int kOthers = 100000;
    const fs::path many = dir_.path() / "many";
    fs::create_directories(many);
    for (int i = 0; i < kOthers; ++i) {
        UniqueFd fd(::open((many / ("other" + std::to_string(i) + ".dat")).c_str(),
                           O_CREAT | O_WRONLY, 0644));
        ASSERT_TRUE(fd);
    }
    testing::WriteFile(many / "FIDO0101.NWS", testing::SmallIssue("Volume 1, Number 1", {"A"}));
    testing::WriteFile(many / "notes.txt", "no masthead\n");
    // Set up after the files are written, so their creation is not reported. Non-blocking, so that
    // read fails once the queue is empty and ends the loop below.
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), many.c_str(), IN_OPEN), 0);
    InDirectory in(dir_.path());
    const auto start = std::chrono::steady_clock::now();
    const Catalogue c = BuildCatalogue(WalkDirectory("."), {});
    const auto took = std::chrono::steady_clock::now() - start;
    std::set<std::string> opened;
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(watch.get(), buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // An event about the watched folder itself, such as its being opened for listing,
            // carries no name.
            if (event->len > 0) {
                opened.insert(event->name);
            }
            // Records vary in length, as len counts the name with its padding: FIDO0101.NWS takes
            // 16 bytes after a 16-byte header, so the next record starts 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    EXPECT_EQ(opened, (std::set<std::string>{"FIDO0101.NWS", "notes.txt"}));
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0].where, "many/FIDO0101.NWS");
    EXPECT_LT(std::chrono::duration<double>(took).count(), 5.0);
}

}  // namespace
}  // namespace quire
