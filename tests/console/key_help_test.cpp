#include "console/key_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/recording_screen.h"

namespace quire {
namespace {

using testing::RecordingScreen;

// count keys named "K1", "K2", ... each doing "action N".
struct Keys {
    std::vector<std::string> names;
    std::vector<std::string> descriptions;
    std::vector<KeyHelp> help;

    explicit Keys(int count) {
        for (int i = 1; i <= count; ++i) {
            names.push_back("K" + std::to_string(i));
            descriptions.push_back("action " + std::to_string(i));
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            help.push_back({names[i], descriptions[i], ""});
        }
    }
};

// Presses each key in turn, then Esc; gives the status line as each key was read.
std::vector<std::string> StatusesWhileListing(int rows, int count,
                                              const std::vector<unsigned>& presses) {
    RecordingScreen screen(rows);
    for (unsigned key : presses) {
        screen.PushKey(key);
    }
    screen.PushKey(kKeyEsc);
    const Keys keys(count);
    EXPECT_EQ(ShowKeyList(screen, " ISSUE.NWS ", keys.help), Outcome::kLeave);
    std::vector<std::string> shown;
    std::size_t at = 0;
    for (unsigned key : presses) {
        shown.push_back(screen.status_at_key[at]);
        at += key >= 0x100 ? 2 : 1;  // an extended key is two byte reads
    }
    shown.push_back(screen.status_at_key[at]);  // as Esc was read
    EXPECT_EQ(screen.repaints(), std::count(presses.begin(), presses.end(), kKeyCtrlL));
    return shown;
}

// The status line names PgDn while keys follow the page and PgUp while keys come before it.
TEST(KeyList, StatusNamesOnlyThePagingThatApplies) {
    const std::string kBoth = " [PgDn] = more   [PgUp] = back   any other key = return";
    const std::string kMore = " [PgDn] = more   any other key = return";
    const std::string kBack = " [PgUp] = back   any other key = return";
    const std::string kNone = " any other key = return";
    struct {
        const char* name;
        int rows;  // rows - 3 keys to a page
        int count;
        std::vector<unsigned> presses;
        std::vector<std::string> statuses;  // as each press (then Esc) was read
    } cases[] = {
        {"all_fit", 25, 16, {}, {kNone}},
        {"exactly_one_page", 11, 8, {kKeyPgDn}, {kNone, kNone}},
        {"two_pages", 11, 9, {kKeyPgDn, kKeyPgUp}, {kMore, kBack, kMore}},
        {"three_pages", 11, 20, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, {kMore, kBoth, kBack, kBack}},
        // Ctrl+L draws the list again and stays on it: Esc is then read on the same page.
        {"ctrl_l_stays", 11, 9, {kKeyPgDn, kKeyCtrlL}, {kMore, kBack, kBack}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusesWhileListing(c.rows, c.count, c.presses), c.statuses);
    }
}

// A resize while the list is shown draws it again at the new size: the same first key, as
// many keys as now fit, and the status line for that page.
TEST(KeyList, ResizeLaysTheListOutAgain) {
    const Keys keys(20);
    const auto fresh = [&](int rows, int columns, const std::vector<unsigned>& presses) {
        RecordingScreen screen(rows, columns);
        for (unsigned key : presses) {
            screen.PushKey(key);
        }
        screen.PushKey(kKeyEsc);
        ShowKeyList(screen, " ISSUE.NWS ", keys.help);
        return screen.screen_at_key.back().Picture();  // as Esc was read
    };
    struct {
        const char* name;
        int rows, columns;
        std::vector<unsigned> before;  // pressed at 11 x 80, before the resize
        std::vector<unsigned> after_fresh;  // the same page, reached on a screen of the new size
        std::string status;
    } cases[] = {
        {"shrunk", 8, 80, {}, {}, " [PgDn] = more   any other key = return"},
        {"grown_to_hold_all", 30, 80, {}, {}, " any other key = return"},
        {"grown_wider", 11, 132, {}, {}, " [PgDn] = more   any other key = return"},
        {"grown_after_a_page", 30, 80, {kKeyPgDn}, {}, " [PgUp] = back   any other key = return"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingScreen screen(11);
        for (unsigned key : c.before) {
            screen.PushKey(key);
        }
        screen.PushResize(c.rows, c.columns);
        screen.PushKey(kKeyEsc);
        EXPECT_EQ(ShowKeyList(screen, " ISSUE.NWS ", keys.help), Outcome::kLeave);
        const MemoryScreen& resized = screen.screen_at_key.back();
        EXPECT_EQ(resized.Rows(), c.rows);
        EXPECT_EQ(screen.status_at_key.back(), c.status);
        EXPECT_EQ(resized.Text(1, 2, 5), c.before.empty() ? "K1  " : "K9  ");
        if (c.before.empty()) {
            EXPECT_EQ(resized.Picture(), fresh(c.rows, c.columns, c.after_fresh));
        }
        EXPECT_TRUE(screen.beeps().empty());
    }
}

}  // namespace
}  // namespace quire
