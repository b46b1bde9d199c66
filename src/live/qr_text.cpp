#include "live/qr_text.h"

#include <qrencode.h>

#include <memory>

namespace tvx {

std::string qrText(const std::string& text) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code) return {};
    constexpr int kQuiet = 4;
    const int width = code->width;
    const int size = width + 2 * kQuiet;
    auto dark = [&](int row, int column) {
        row -= kQuiet;
        column -= kQuiet;
        if (row < 0 || column < 0 || row >= width || column >= width) return false;
        return (code->data[row * width + column] & 1) != 0;
    };
    // Light modules are drawn (the block characters), dark ones left blank, so the code
    // reads on a terminal of light text on a dark background.
    std::string out;
    for (int row = 0; row < size; row += 2) {
        for (int column = 0; column < size; ++column) {
            const bool top = !dark(row, column);
            const bool bottom = row + 1 < size ? !dark(row + 1, column) : false;
            if (top && bottom) out += "\u2588";
            else if (top) out += "\u2580";
            else if (bottom) out += "\u2584";
            else out += ' ';
        }
        out += '\n';
    }
    return out;
}

}  // namespace tvx
