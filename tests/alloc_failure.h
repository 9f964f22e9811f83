#pragma once

namespace quire::testing {

// While one of these lives, the allocation after the next `allowed` ones, and every one
// after it, throws std::bad_alloc on this thread; with failures given, only that many fail.
class FailAllocationsAfter {
  public:
    explicit FailAllocationsAfter(long allowed, long failures = -1);
    ~FailAllocationsAfter();
    FailAllocationsAfter(const FailAllocationsAfter&) = delete;
    FailAllocationsAfter& operator=(const FailAllocationsAfter&) = delete;
};

}  // namespace quire::testing
