#pragma once

#include <cstdint>

namespace quire {

// What a long job tells whoever watches over it: how far it has come, as done of total bytes
// of its whole, as often as it likes. The answer is whether the job goes on; false means stop
// now, undoing what must not stay (the one watching knows why, and says so).
class JobProgress {
  public:
    virtual bool Advance(std::uint64_t done, std::uint64_t total) = 0;

  protected:
    ~JobProgress() = default;
};

}  // namespace quire
