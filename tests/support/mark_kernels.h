#pragma once

#include <gtest/gtest.h>

#include "platform/line_marks.h"

namespace quire::testing {

// Every kernel that marks a stream's blocks on this processor, as a test parameter: each test
// runs on every one, whatever the processor would pick.
inline auto EveryMarkKernel() {
    return ::testing::ValuesIn(SupportedMarkKernels().begin(), SupportedMarkKernels().end());
}

// Runs body once with every kernel this processor supports in use.
template <class Body>
void ForEachMarkKernel(Body&& body) {
    for (const MarkKernel kernel : SupportedMarkKernels()) {
        SCOPED_TRACE(MarkKernelName(kernel));
        UseMarkKernel use(kernel);
        body();
    }
}

}  // namespace quire::testing
