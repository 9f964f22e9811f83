/*
 * Replaces the global operator new and delete with malloc and free, and lets a
 * FailAllocationsAfter object make new throw on its own thread, through three thread-local
 * variables they share.
 */
#include "alloc_failure.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool armed = false;
thread_local long remaining = 0;
thread_local long failures_left = -1;  // negative: no end
}  // namespace

namespace quire::testing {

FailAllocationsAfter::FailAllocationsAfter(long allowed, long failures) {
    remaining = allowed;
    failures_left = failures;
    armed = true;
}

FailAllocationsAfter::~FailAllocationsAfter() {
    armed = false;
}

}  // namespace quire::testing

void* operator new(std::size_t size) {
    // With remaining at 2, two calls pass and the third is the first to throw.
    if (armed && remaining-- <= 0 && failures_left != 0) {
        if (failures_left > 0) {
            --failures_left;
        }
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory, so one byte is asked for.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
