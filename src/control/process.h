#pragma once

#include <string>

#include "platform/text_stream.h"

namespace quire {

// The items that outlive any one screen and that the clean-up at every end of the process
// needs: the path of the newsletter being read, the issue extracted from an archive (deleted
// after reading, and at the latest when the process ends), and the newsletter's open stream,
// closed before that file is deleted.
struct ProcessState {
    std::string path;
    TextStream* newsletter = nullptr;
};

// The one process-wide instance.
ProcessState& Process();

// Marks the file at path (as the chooser named it) as an issue this process extracted.
void MarkExtracted(const std::string& path);
// Whether an extracted issue is still there to delete.
bool HasExtracted();
// Deletes the extracted issue, if there is one, and forgets it.
void DeleteExtracted();

// Runs at every end of the process: closes the newsletter stream and deletes a still-extracted
// issue. Registered with atexit; not called directly.
void RemoveExtracted();

// The same on the way out through a signal: only deletes the extracted issue, with nothing but
// async-signal-safe calls.
void RemoveExtractedAfterSignal();

}  // namespace quire
