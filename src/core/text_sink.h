#pragma once
#include <string_view>

namespace tvx {

// Where the output operations write: the screen page or a report file.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void put(std::string_view text) = 0;  // UTF-8 text without line ends
    virtual void lineEnd() = 0;
    // 0-based position in the current line, counted in characters, for print zones.
    virtual int column() const = 0;
};

}  // namespace tvx
