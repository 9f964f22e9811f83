#include "index/phrase_automaton.h"

#include <algorithm>
#include <utility>

#include "platform/ascii.h"

namespace quire {

PhraseAutomaton::PhraseAutomaton(const std::vector<std::string>& folded) {
    // Classes for the bytes the phrases hold, an upper-case letter with its lower case.
    std::uint8_t classes = 1;
    for (const std::string& phrase : folded) {
        for (const char c : phrase) {
            const auto b = static_cast<unsigned char>(c);
            if (symbol_[b] == 0) {  // at most 229 bytes: no NUL, no upper-case letter
                symbol_[b] = classes++;
            }
        }
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        symbol_[static_cast<unsigned char>(c - 'a' + 'A')] = symbol_[static_cast<unsigned char>(c)];
    }
    // The trie, each state's edges first kept as a list of siblings: a few words a state.
    struct Building {
        std::uint32_t first_child = 0;
        std::uint32_t next_sibling = 0;
        std::uint8_t symbol = 0;
        bool ends = false;
    };
    std::vector<Building> trie(1);
    for (const std::string& phrase : folded) {
        std::uint32_t state = 0;
        for (const char c : phrase) {
            const std::uint8_t s = symbol_[static_cast<unsigned char>(c)];
            std::uint32_t child = trie[state].first_child;
            while (child != 0 && trie[child].symbol != s) {
                child = trie[child].next_sibling;
            }
            if (child == 0) {
                child = static_cast<std::uint32_t>(trie.size());
                trie.push_back(Building{0, trie[state].first_child, s, false});
                trie[state].first_child = child;
            }
            state = child;
        }
        trie[state].ends = true;
    }
    // States numbered breadth first, so that the shallow ones, where a text keeps the
    // automaton most of the time, come first and can have rows of every edge.
    std::vector<std::uint32_t> order{0};
    std::vector<std::uint32_t> number(trie.size(), 0);
    for (std::size_t head = 0; head < order.size(); ++head) {
        for (std::uint32_t child = trie[order[head]].first_child; child != 0;
             child = trie[child].next_sibling) {
            number[child] = static_cast<std::uint32_t>(order.size());
            order.push_back(child);
        }
    }
    states_.resize(trie.size());
    edges_.reserve(trie.size() - 1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Building& old = trie[order[i]];
        states_[i].first_edge = static_cast<std::uint32_t>(edges_.size());
        states_[i].ends = old.ends;
        for (std::uint32_t child = old.first_child; child != 0; child = trie[child].next_sibling) {
            edges_.push_back(Edge{trie[child].symbol, number[child]});
        }
        states_[i].edge_count = static_cast<std::uint16_t>(edges_.size() - states_[i].first_edge);
    }
    trie.clear();
    trie.shrink_to_fit();
    root_.assign(classes, 0);
    for (std::uint32_t e = 0; e < states_[0].edge_count; ++e) {
        root_[edges_[e].symbol] = edges_[e].to;
    }
    // Failure links breadth first: a state's link is found from its parent's.
    std::vector<std::uint32_t> queue;
    for (std::uint32_t e = 0; e < states_[0].edge_count; ++e) {
        queue.push_back(edges_[e].to);  // fail stays 0, the root
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t state = queue[head];
        const State& here = states_[state];
        for (std::uint32_t e = here.first_edge; e < here.first_edge + here.edge_count; ++e) {
            const std::uint32_t child = edges_[e].to;
            const std::uint32_t fail = Next(here.fail, edges_[e].symbol);
            states_[child].fail = fail;
            states_[child].ends = states_[child].ends || states_[fail].ends;
            queue.push_back(child);
        }
    }
    classes_ = classes;
    constexpr std::size_t kMostCells = std::size_t{8} << 20;  // 32 MiB of rows
    dense_states_ = static_cast<std::uint32_t>(std::min(states_.size(), kMostCells / classes_));
    {
        dense_.resize(std::size_t{dense_states_} * classes_);
        for (std::uint32_t state = 0; state < dense_states_; ++state) {
            for (std::uint32_t c = 0; c < classes_; ++c) {
                const std::uint32_t to = c == 0 ? 0 : Next(state, static_cast<std::uint8_t>(c));
                dense_[state * classes_ + c] = to | (states_[to].ends ? kEnds : 0);
            }
        }
    }
}

std::uint32_t PhraseAutomaton::Child(std::uint32_t state, std::uint8_t symbol) const {
    const State& s = states_[state];
    const Edge* first = edges_.data() + s.first_edge;
    const Edge* last = first + s.edge_count;
    // Most states below the first levels have one edge or a few.
    for (const Edge* e = first; e != last; ++e) {
        if (e->symbol == symbol) {
            return e->to;
        }
    }
    return 0;
}

std::uint32_t PhraseAutomaton::Next(std::uint32_t state, std::uint8_t symbol) const {
    while (state != 0) {
        if (const std::uint32_t to = Child(state, symbol); to != 0) {
            return to;
        }
        state = states_[state].fail;
    }
    return root_[symbol];
}

bool PhraseAutomaton::FindsAny(std::string_view text) const {
    std::uint32_t state = 0;
    for (const char c : text) {
        const std::uint8_t s = symbol_[static_cast<unsigned char>(c)];
        if (state < dense_states_) {
            const std::uint32_t to = dense_[std::size_t{state} * classes_ + s];
            if ((to & kEnds) != 0) {
                return true;
            }
            state = to;
            continue;
        }
        // A deep state: its own edges and failure links.
        state = s == 0 ? 0 : Next(state, s);
        if (states_[state].ends) {
            return true;
        }
    }
    return false;
}

std::size_t PhraseAutomaton::Bytes() const {
    return root_.size() * sizeof(std::uint32_t) + states_.size() * sizeof(State) +
           edges_.size() * sizeof(Edge) + dense_.size() * sizeof(std::uint32_t);
}

}  // namespace quire
