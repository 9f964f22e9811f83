#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quire {
namespace {
TEST(TextStream, Pnewsletter_test) {}
}
}  // namespace quire
