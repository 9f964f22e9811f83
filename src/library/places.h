#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "library/catalogue.h"
#include "platform/environment.h"
#include "reader/places.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quire {

// Where the user's places are kept: $XDG_STATE_HOME/quire/places.db, else
// ~/.local/state/quire/places.db; empty when the user has no home to keep them in.
std::string PlacesPath(const UserEnvironment& env);

// How long a write waits for another process that holds the places, before it is skipped.
inline constexpr int kPlacesLockWaitMs = 100;

// The place of every issue opened from a library, kept in an SQLite database that survives
// the process being killed at any moment (each change its own transaction, in WAL mode) and
// that several processes may use at once. One that cannot be opened, or is damaged, is never
// written, moved or deleted: the places are then not kept, and error() says why.
class Places {
  public:
    explicit Places(const std::string& path);
    ~Places();
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    // Why the places are not kept; empty while they are.
    const std::string& error() const { return error_; }

    // Whether the issue was ever opened from a library.
    bool Opened(const IssueBytes& issue);
    // The issue's place, or none when it has none.
    std::optional<ReadingPlace> Find(const IssueBytes& issue);
    // Stores the issue's place, marking it opened. False when it was not stored: the places
    // are not kept, or another process held them longer than kPlacesLockWaitMs.
    bool Store(const IssueBytes& issue, const ReadingPlace& place);

    // The keeper of one issue's place, for its browser and viewer. The issue counts as opened
    // from now on.
    std::unique_ptr<PlaceKeeper> KeeperFor(const IssueBytes& issue);

  private:
    // WAL mode, synchronous=NORMAL and the table; false when they cannot be had.
    bool SetUp();
    // Gives the database up, saying why.
    void Fail();
    sqlite3_stmt* Prepare(const char* sql);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* store_ = nullptr;
    std::string error_;
};

}  // namespace quire
