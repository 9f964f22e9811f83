#include "control/process.h"

#include <cstdio>

namespace quire {

ProcessState& Process() {
    static ProcessState state;
    return state;
}

void RemoveExtracted() {
    ProcessState& process = Process();
    if (process.newsletter != nullptr) {
        process.newsletter->Close();
        process.newsletter = nullptr;
    }
    if (process.extracted) {
        std::remove(process.path.c_str());
    }
    process.extracted = false;
}

}  // namespace quire
