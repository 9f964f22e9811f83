#pragma once

#include <string>
#include <vector>

namespace quire {

// Runs a program directly, without a shell, and waits for it to end. It reads nothing from
// the terminal (its input is empty and it has no controlling terminal to ask on), and its
// output goes where the program's own does. The result is its exit status, or -1 when it
// could not be run or did not exit normally.
int RunDirect(const std::vector<std::string>& argv);

}  // namespace quire
