#pragma once

namespace quire::testing {

// While one of these lives, the allocation after the next `allowed` ones, and every one
// after it, throws std::bad_alloc on this thread.
class FailAllocationsAfter {
  public:
    explicit FailAllocationsAfter(long allowed);
    ~FailAllocationsAfter();
    FailAllocationsAfter(const FailAllocationsAfter&) = delete;
    FailAllocationsAfter& operator=(const FailAllocationsAfter&) = delete;
};

}  // namespace quire::testing
