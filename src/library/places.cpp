#include "library/places.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

#include "platform/directory.h"
#include "platform/paths.h"

namespace quire {

namespace {

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS places ("
    " length INTEGER NOT NULL,"
    " hash INTEGER NOT NULL,"
    " list INTEGER NOT NULL,"   // 0: sections, 1: articles
    " piece INTEGER,"           // the offset of the piece opened last, or NULL
    " top_line INTEGER NOT NULL,"
    " PRIMARY KEY (length, hash)) WITHOUT ROWID";

constexpr char kFind[] = "SELECT list, piece, top_line FROM places WHERE length = ?1 AND hash = ?2";

constexpr char kStore[] =
    "INSERT INTO places (length, hash, list, piece, top_line) VALUES (?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT (length, hash) DO UPDATE SET"
    " list = excluded.list, piece = excluded.piece, top_line = excluded.top_line";

// How often a set-up that finds the file locked is tried again, kPlacesLockWaitMs apart.
constexpr int kSetUpAttempts = 20;

// The directory path lies in, or "." for a bare name.
std::string DirectoryOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// SQLite's integers are signed: the two numbers are kept as their bits.
void BindIssue(sqlite3_stmt* statement, const IssueBytes& issue) {
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(issue.length));
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(issue.hash));
}

class Keeper : public PlaceKeeper {
  public:
    Keeper(Places& places, IssueBytes issue, ReadingPlace kept)
        : places_(places), issue_(std::move(issue)), kept_(kept) {}

    ReadingPlace Recall() const override { return kept_; }

    void Keep(const ReadingPlace& place) override {
        // A write skipped for a lock is tried again with the next change.
        if (place != kept_ && places_.Store(issue_, place)) {
            kept_ = place;
        }
    }

  private:
    Places& places_;
    const IssueBytes issue_;
    ReadingPlace kept_;
};

}  // namespace

std::string PlacesPath(const UserEnvironment& env) {
    const std::string base = UserBaseDirectory(env.state_home, env.home, ".local/state");
    return base.empty() ? std::string() : base + "/quire/places.db";
}

Places::Places(const std::string& path) {
    if (path.empty()) {
        error_ = "no home directory";
        return;
    }
    if (const int error = MakePrivateDirectories(DirectoryOf(path)); error != 0) {
        error_ = std::strerror(error);
        return;
    }
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        Fail();
        return;
    }
    sqlite3_busy_timeout(db_, kPlacesLockWaitMs);
    sqlite3_extended_result_codes(db_, 1);
    // Only reads until the file is known to be sound: a damaged one is left as it was.
    sqlite3_stmt* check = Prepare("PRAGMA quick_check");
    if (check == nullptr) {
        return;
    }
    const int stepped = sqlite3_step(check);
    const bool sound = stepped == SQLITE_ROW &&
                       std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)),
                                   "ok") == 0;
    sqlite3_finalize(check);
    if (stepped != SQLITE_ROW) {
        Fail();
        return;
    }
    if (!sound) {
        error_ = "database disk image is malformed";
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    if (!SetUp()) {
        Fail();
        return;
    }
    find_ = Prepare(kFind);
    store_ = find_ != nullptr ? Prepare(kStore) : nullptr;
}

bool Places::SetUp() {
    // Another process making the same file at the same moment holds it only briefly: the
    // set-up is tried again for a while, where a single write would be skipped.
    for (int attempt = 0;; ++attempt) {
        int result = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK) {
            result = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        }
        if (result == SQLITE_OK) {
            result = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
        }
        if ((result & 0xff) != SQLITE_BUSY || attempt == kSetUpAttempts) {
            return result == SQLITE_OK;
        }
        sqlite3_sleep(kPlacesLockWaitMs);
    }
}

Places::~Places() {
    sqlite3_finalize(find_);
    sqlite3_finalize(store_);
    sqlite3_close(db_);
}

void Places::Fail() {
    error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_finalize(find_);
    sqlite3_finalize(store_);
    find_ = store_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
}

sqlite3_stmt* Places::Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        Fail();
        return nullptr;
    }
    return statement;
}

std::optional<ReadingPlace> Places::Find(const IssueBytes& issue) {
    if (find_ == nullptr) {
        return std::nullopt;
    }
    BindIssue(find_, issue);
    std::optional<ReadingPlace> found;
    if (sqlite3_step(find_) == SQLITE_ROW) {
        ReadingPlace place;
        place.list = sqlite3_column_int(find_, 0) == 1 ? ReadingPlace::List::kArticles
                                                       : ReadingPlace::List::kSections;
        if (sqlite3_column_type(find_, 1) != SQLITE_NULL) {
            place.piece = sqlite3_column_int64(find_, 1);
        }
        place.top_line = sqlite3_column_int64(find_, 2);
        found = place;
    }
    sqlite3_reset(find_);
    sqlite3_clear_bindings(find_);
    return found;
}

bool Places::Opened(const IssueBytes& issue) {
    return Find(issue).has_value();
}

bool Places::Store(const IssueBytes& issue, const ReadingPlace& place) {
    if (store_ == nullptr) {
        return false;
    }
    BindIssue(store_, issue);
    sqlite3_bind_int(store_, 3, place.list == ReadingPlace::List::kArticles ? 1 : 0);
    if (place.piece) {
        sqlite3_bind_int64(store_, 4, *place.piece);
    } else {
        sqlite3_bind_null(store_, 4);
    }
    sqlite3_bind_int64(store_, 5, place.top_line);
    // One statement, one transaction: busy past the wait, it is skipped and says nothing.
    const bool stored = sqlite3_step(store_) == SQLITE_DONE;
    sqlite3_reset(store_);
    sqlite3_clear_bindings(store_);
    return stored;
}

std::unique_ptr<PlaceKeeper> Places::KeeperFor(const IssueBytes& issue) {
    std::optional<ReadingPlace> place = Find(issue);
    if (!place) {
        place = ReadingPlace{};
        Store(issue, *place);
    }
    return std::make_unique<Keeper>(*this, issue, *place);
}

}  // namespace quire
