#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

// Whether any of many phrases occurs in a text, ignoring the case of the ASCII letters, in one
// pass over the text whatever the phrases share with it: an automaton of the Aho-Corasick
// kind over the phrases' trie. Each byte of the text moves it along one edge, or back along
// failure links that together never take more steps than the bytes read, so a text costs at
// most two steps a byte. The root knows its every edge; deeper states keep only their own,
// but the shallowest, as many as 32 MiB of rows hold, keep a row of every edge.
class PhraseAutomaton {
  public:
    // folded: the phrases, each non-empty and lower-cased in A-Z.
    explicit PhraseAutomaton(const std::vector<std::string>& folded);

    bool FindsAny(std::string_view text) const;

    // The bytes its tables take.
    std::size_t Bytes() const;

  private:
    struct State {
        std::uint32_t first_edge = 0;  // its edges, by byte class, in edges_
        std::uint32_t fail = 0;        // the longest proper suffix of its path that is a state
        std::uint16_t edge_count = 0;
        bool ends = false;  // a phrase ends here, or at a state its failure links reach
    };
    struct Edge {
        std::uint8_t symbol;
        std::uint32_t to;
    };

    // The state an edge of symbol leads to from state, following failure links where it has
    // none.
    std::uint32_t Next(std::uint32_t state, std::uint8_t symbol) const;
    // The edge of symbol out of state, or 0 (the root is never an edge's end).
    std::uint32_t Child(std::uint32_t state, std::uint8_t symbol) const;

    std::array<std::uint8_t, 256> symbol_{};  // byte -> class; 0 for bytes of no phrase
    std::vector<std::uint32_t> root_;         // the root's edge for every class
    std::vector<State> states_;
    std::vector<Edge> edges_;
    // Where the states and classes are few enough, every state's every edge, failure links
    // followed, with kEnds set where a phrase ends: one load a byte.
    static constexpr std::uint32_t kEnds = std::uint32_t{1} << 31;
    std::size_t classes_ = 0;
    std::uint32_t dense_states_ = 0;   // the states 0 to this have rows in dense_
    std::vector<std::uint32_t> dense_;
};

}  // namespace quire
