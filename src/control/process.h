#pragma once

#include <string>

#include "platform/text_stream.h"

namespace quire {

// The items that outlive any one screen and that the clean-up at exit needs: the path of the
// newsletter being read, whether it is an issue extracted from an archive (and so deleted
// after reading), and its open stream, closed before the file is deleted.
struct ProcessState {
    std::string path;
    bool extracted = false;
    TextStream* newsletter = nullptr;
};

// The one process-wide instance.
ProcessState& Process();

// Runs at every end of the process: closes the newsletter stream and deletes a still-extracted
// issue. Registered with atexit; not called directly.
void RemoveExtracted();

}  // namespace quire
