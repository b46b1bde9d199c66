#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tvx::fuzz {

// Each check runs one parser that reads outside input over `input` and tests what must hold
// for any input: the first broken rule as one line, or nothing. A crash, a hang or a sanitizer
// report is a fault as well. The fuzz targets abort on a broken rule; the replay test reports
// it for the input's file.

// The journal reader, given the input as a whole journal and as event lines after a valid
// header; the quoting of the journal's text pieces.
std::optional<std::string> checkJournal(std::string_view input);

// The key names of the journal: the input as a key name and as the key itself.
std::optional<std::string> checkKeyName(std::string_view input);

// The terminal's key decoding, the input being what curses reads: bytes, 0xFF and a byte for
// the curses key code 257 plus that byte, 0xFE for a pause in the input.
std::optional<std::string> checkCursesInput(std::string_view input);

}  // namespace tvx::fuzz
