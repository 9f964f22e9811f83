// Indexes newsletters into a search index in a fresh database and reports what it takes: the
// text indexed, the database's size against it, and the time. Each file is indexed as many
// times as --copies says, each time as an issue of its own, so that a few real issues stand for
// a collection of them.
//
//   quire_search_size [--copies N] FILE...

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/search_index.h"
#include "search_fill.h"

int main(int argc, char** argv) {
    int copies = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--copies") == 0 && i + 1 < argc) {
            copies = std::atoi(argv[++i]);
        } else {
            files.emplace_back(argv[i]);
        }
    }
    char dir[] = "/tmp/quire-search-size-XXXXXX";
    if (files.empty() || copies < 1 || mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "usage: quire_search_size [--copies N] FILE...\n");
        return 2;
    }
    const std::string db_path = std::string(dir) + "/library.db";
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    std::string error;
    std::optional<quire::SearchIndex> index = quire::SearchIndex::Open(db, &error);
    if (!index) {
        std::fprintf(stderr, "quire_search_size: %s\n", error.c_str());
        return 1;
    }
    std::uint64_t text_bytes = 0;
    std::int64_t issue = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int copy = 0; copy < copies; ++copy) {
        text_bytes += quire::bench::FillSearchIndex(db, *index, files, issue);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Where the bytes go: the deflated texts, and the tables of the words.
    sqlite3_stmt* parts = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC", -1,
                       &parts, nullptr);
    while (parts != nullptr && sqlite3_step(parts) == SQLITE_ROW) {
        std::printf("  %-24s %10lld bytes\n", reinterpret_cast<const char*>(sqlite3_column_text(parts, 0)),
                    static_cast<long long>(sqlite3_column_int64(parts, 1)));
    }
    sqlite3_finalize(parts);
    index.reset();  // its statements first
    sqlite3_close(db);
    struct stat st {};
    stat(db_path.c_str(), &st);
    std::printf("%lld issues, text indexed %llu bytes (UTF-8), cache %lld bytes = %.1f %% of it, "
                "%.2f s\n",
                static_cast<long long>(issue), static_cast<unsigned long long>(text_bytes),
                static_cast<long long>(st.st_size),
                100.0 * static_cast<double>(st.st_size) / static_cast<double>(text_bytes), seconds);
    unlink(db_path.c_str());
    rmdir(dir);
    return 0;
}
