#pragma once
#include <string>

namespace tvx {

// A QR code of `text` for a terminal: two rows of modules a line, drawn with the Unicode
// half blocks, dark modules as the terminal's background, inside a quiet zone of four
// light modules. Empty when it cannot be made.
std::string qrText(const std::string& text);

}  // namespace tvx
