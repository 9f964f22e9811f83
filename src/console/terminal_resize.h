#pragma once

namespace quire {

// Resizes of the terminal while a screen is open, as SIGWINCH reports them: the handler only
// notes one, and the screen follows it at its next wait for a key.

// Catches SIGWINCH from now on, keeping the handler it replaces; no resize is pending.
void WatchResizes();
// Puts back the handler that WatchResizes replaced.
void StopWatchingResizes();
// Whether the terminal was resized and the screen has not followed yet. Looked at with
// SIGWINCH blocked, so that a resize cannot slip in between the look and the wait.
bool ResizePending();

}  // namespace quire
