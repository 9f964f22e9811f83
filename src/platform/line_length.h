#pragma once

namespace quire {

// How much of a line the system takes at a time: a newsletter or QUIRE.INI is read at most 80
// characters per read into an 81-character buffer, so a longer line of the file arrives as
// several lines.
inline constexpr int kLineBufferSize = 81;
inline constexpr int kLineChars = kLineBufferSize - 1;
using LineBuffer = char[kLineBufferSize];

// What a printed line keeps of its read: the first 78 characters. The viewer shows the whole
// read, as far as the screen is wide.
inline constexpr int kPrintedLineChars = 78;

}  // namespace quire
