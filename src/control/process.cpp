#include "control/process.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/paths.h"

namespace quire {

namespace {

// The extracted issue's full path in a fixed buffer, so that a signal handler can delete it
// without touching the heap.
char extracted_path[4096];
volatile std::sig_atomic_t extracted = 0;

}  // namespace

ProcessState& Process() {
    static ProcessState state;
    return state;
}

void MarkExtracted(const std::string& path) {
    extracted = 0;
    const std::string full = QualifyPath(path);
    if (full.size() >= sizeof extracted_path) {
        return;  // a path this long could not be deleted safely; it is not claimed
    }
    std::memcpy(extracted_path, full.c_str(), full.size() + 1);
    extracted = 1;
}

bool HasExtracted() {
    return extracted != 0;
}

void DeleteExtracted() {
    if (extracted != 0) {
        ::unlink(extracted_path);
        extracted = 0;
    }
}

void RemoveExtracted() {
    ProcessState& process = Process();
    if (process.newsletter != nullptr) {
        process.newsletter->Close();
        process.newsletter = nullptr;
    }
    DeleteExtracted();
}

void RemoveExtractedAfterSignal() {
    if (extracted != 0) {
        ::unlink(extracted_path);
        extracted = 0;
    }
}

}  // namespace quire
