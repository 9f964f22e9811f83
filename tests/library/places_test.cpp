/*
 * Checks a store of reading places, kept in an SQLite file and keyed by an issue's length and
 * hash. Helpers turn a number into a repeatable issue key and a place, so a test knows from the
 * number alone what it must find again. Later tests add a second connection holding the lock,
 * damaged files and forked children that write; the file is then opened afresh and compared with
 * what was stored.
 */
#include "library/places.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quire {
namespace {

using testing::ReadFile;
using testing::TempDir;
namespace fs = std::filesystem;

// The multiplier is odd, so different n give different hashes even though the product wraps at 64
// bits. Adding 2 keeps the factor positive down to Issue(-1), the lowest used here, which has
// length 999.
IssueBytes Issue(int n) {
    return IssueBytes{static_cast<std::uint64_t>(1000 + n),
                      0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(n + 2)};
}

ReadingPlace PlaceNumber(int n) {
    ReadingPlace place;
    place.list = n % 2 == 0 ? ReadingPlace::List::kSections : ReadingPlace::List::kArticles;
    place.piece = 100L * n;
    place.top_line = n;
    return place;
}

// What an SQLite connection of its own finds in the file.
std::string IntegrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    // Read-only, so the check cannot create a file that is not there. If the open, the prepare or
    // the step fails, the result stays "cannot open", which no test accepts.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            // Copied before the finalize, which ends the life of SQLite's text. A sound database
            // gives the single row "ok".
            result = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return result;
}

// An absolute state_home wins. An empty or relative one falls back to .local/state below home, and
// if home is not absolute either, the path comes out empty.
TEST(PlacesPath, FollowsTheStateHomeOrTheHome) {
    struct Case {
        const char* state_home;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/state", "/home/u", "/state/quire/places.db"},
        {"", "/home/u", "/home/u/.local/state/quire/places.db"},
        {"state", "/home/u", "/home/u/.local/state/quire/places.db"},  // relative: not taken
        {"", "", ""},
        {"", "relative", ""},
    };
    for (const Case& c : cases) {
        UserEnvironment env;
        env.state_home = c.state_home;
        env.home = c.home;
        EXPECT_EQ(PlacesPath(env), c.expected) << c.state_home << " " << c.home;
    }
}

TEST(Places, KeptAcrossOpensAndMarkedOpened) {
    TempDir dir;
    const std::string path = (dir.path() / "state" / "quire" / "places.db").string();
    {
        Places places(path);
        ASSERT_EQ(places.error(), "");
        EXPECT_FALSE(places.Opened(Issue(1)));
        std::unique_ptr<PlaceKeeper> keeper = places.KeeperFor(Issue(1));
        EXPECT_EQ(keeper->Recall(), ReadingPlace{});
        EXPECT_TRUE(places.Opened(Issue(1)));  // opening alone marks it
        keeper->Keep(PlaceNumber(3));
        EXPECT_FALSE(places.Opened(Issue(2)));
        // Same length, other bytes: another issue.
        EXPECT_FALSE(places.Opened(IssueBytes{Issue(1).length, Issue(2).hash}));
    }
    // Neither folder existed beforehand, so the store made them; the one holding the file must be
    // open to its owner alone, mode 0700.
    EXPECT_EQ(fs::status(dir.path() / "state" / "quire").permissions() & fs::perms::all,
              fs::perms::owner_all);
    Places again(path);
    ASSERT_EQ(again.error(), "");
    EXPECT_EQ(again.Find(Issue(1)), PlaceNumber(3));
    EXPECT_EQ(again.KeeperFor(Issue(1))->Recall(), PlaceNumber(3));
    ReadingPlace no_piece;
    no_piece.list = ReadingPlace::List::kArticles;
    ASSERT_TRUE(again.Store(Issue(1), no_piece));
    EXPECT_EQ(again.Find(Issue(1)), no_piece);
    EXPECT_EQ(IntegrityOf(path), "ok");
}

TEST(Places, AWriteThatFindsThemLockedIsSkippedAfterTheWait) {
    TempDir dir;
    const std::string path = (dir.path() / "places.db").string();
    Places places(path);
    ASSERT_EQ(places.error(), "");
    ASSERT_TRUE(places.Store(Issue(1), PlaceNumber(1)));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once instead of at a first write, so the store below is
    // shut out until the COMMIT while reads still work.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(places.Store(Issue(1), PlaceNumber(2)));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), kPlacesLockWaitMs - 10);
    EXPECT_LT(waited.count(), 1000);
    // Reading goes on meanwhile, and finds the place of before.
    EXPECT_EQ(places.Find(Issue(1)), PlaceNumber(1));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    EXPECT_TRUE(places.Store(Issue(1), PlaceNumber(2)));
    EXPECT_EQ(places.Find(Issue(1)), PlaceNumber(2));
}

TEST(Places, ADamagedOrUnusableFileIsLeftAsItWas) {
    TempDir dir;
    Places good((dir.path() / "good.db").string());
    ASSERT_TRUE(good.Store(Issue(1), PlaceNumber(1)));
    std::string sound_db = ReadFile(dir.path() / "good.db");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text", std::string(5000, 'x'), "file is not a database"},
        {"header_only", sound_db.substr(0, 100), ""},  // the pages it names are missing
        {"torn", sound_db.substr(0, 16) + std::string(4096 * 2, '\xff'),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / (std::string(c.name) + ".db");
        testing::WriteFile(path, c.bytes);
        const auto written = fs::last_write_time(path);
        {
            Places places(path.string());
            EXPECT_NE(places.error(), "");
            if (*c.reason != '\0') {
                EXPECT_EQ(places.error(), c.reason);
            }
            EXPECT_FALSE(places.Store(Issue(1), PlaceNumber(1)));
            EXPECT_FALSE(places.Opened(Issue(1)));
            // Even with an error set, KeeperFor gives a keeper that can be dereferenced; its
            // Recall just has no piece.
            EXPECT_FALSE(places.KeeperFor(Issue(2))->Recall().piece);
        }
        EXPECT_EQ(ReadFile(path), c.bytes);
        EXPECT_EQ(fs::last_write_time(path), written);
    }
    // A directory in its place, and a state directory that cannot be made.
    fs::create_directory(dir.path() / "dir.db");
    EXPECT_NE(Places((dir.path() / "dir.db").string()).error(), "");
    testing::WriteFile(dir.path() / "file", "x");
    EXPECT_EQ(Places((dir.path() / "file" / "places.db").string()).error(), "Not a directory");
    EXPECT_EQ(Places("").error(), "no home directory");
}

// Runs body in a child process that ends with _exit; returns its pid.
template <typename Body>
pid_t Child(Body body) {
    // The child must not return into the test runner, or it would go on with the remaining tests
    // as a second process. _exit also skips exit handlers and the flushing of stdio buffers copied
    // from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    return pid;
}

TEST(Places, EveryChangeMadeBeforeAKillIsThere) {
    TempDir dir;
    const std::string path = (dir.path() / "places.db").string();
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    const pid_t writer = Child([&] {
        ::close(acks[0]);
        // Opened inside the child, because an SQLite connection must not be carried across a fork.
        Places places(path);
        for (int n = 0;; ++n) {
            // The same issue changes again and again, and new issues come.
            if (!places.Store(Issue(0), PlaceNumber(n)) || !places.Store(Issue(n + 1), PlaceNumber(n))) {
                ::_exit(1);
            }
            // Sent only after both stores have returned true, so each n the parent reads stands
            // for two changes that must outlive the kill.
            if (::write(acks[1], &n, sizeof n) != sizeof n) {
                ::_exit(1);
            }
        }
    });
    ::close(acks[1]);
    int last = -1;
    // Numbers arrive one by one from 0, so the loop ends at 300. With the parent's write end
    // closed, a writer that ends early makes read return 0 instead of blocking for good.
    for (int n; last < 300 && ::read(acks[0], &n, sizeof n) == sizeof n;) {
        last = n;
    }
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(acks[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
    ASSERT_GE(last, 300);

    EXPECT_EQ(IntegrityOf(path), "ok");
    Places places(path);
    ASSERT_EQ(places.error(), "");
    const std::optional<ReadingPlace> latest = places.Find(Issue(0));
    ASSERT_TRUE(latest);
    EXPECT_GE(latest->top_line, last);  // a change made after the last one told may be there too
    // Issue(0) is the one that keeps changing, so the issues stored once begin at Issue(1): number
    // 300 is looked up as Issue(301).
    for (int n = 0; n <= last; ++n) {
        ASSERT_EQ(places.Find(Issue(n + 1)), PlaceNumber(n)) << n;
    }
}

TEST(Places, TwoProcessesAtOnce) {
    TempDir dir;
    const std::string path = (dir.path() / "places.db").string();
    constexpr int kEach = 200;
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(Child([&, w] {
            Places places(path);
            int stored = 0;
            for (int n = 0; n < kEach; ++n) {
                // The writers' own issues do not overlap: 0 to 199 for the first, 200 to 399 for
                // the second.
                stored += places.Store(Issue(w * kEach + n), PlaceNumber(n)) ? 1 : 0;
                places.Store(Issue(-1), PlaceNumber(w));  // both change one issue too
            }
            ::_exit(places.error().empty() && stored > 0 ? 0 : 1);
        }));
    }
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(IntegrityOf(path), "ok");
    Places places(path);
    ASSERT_EQ(places.error(), "");
    // A write may be skipped when the other held the lock past the wait, but what is there
    // is what was written.
    int found = 0;
    for (int w = 0; w < 2; ++w) {
        for (int n = 0; n < kEach; ++n) {
            if (const std::optional<ReadingPlace> place = places.Find(Issue(w * kEach + n))) {
                EXPECT_EQ(*place, PlaceNumber(n));
                ++found;
            }
        }
    }
    // One writer alone can account for at most 200, so a higher count shows that both got places
    // in.
    EXPECT_GT(found, kEach);
    const std::optional<ReadingPlace> shared = places.Find(Issue(-1));
    ASSERT_TRUE(shared);
    EXPECT_TRUE(*shared == PlaceNumber(0) || *shared == PlaceNumber(1));
}

}  // namespace
}  // namespace quire
