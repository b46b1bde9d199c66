#pragma once
#include <array>
#include <string>
#include <string_view>

#include "core/page.h"

namespace tvx {

// The soft-key label line on row 25: the labels of keys 1..10 as data, and their drawing in
// reverse video (a key without a label shows only its number).
class LabelLine {
public:
    using Labels = std::array<std::string, 11>;  // keys 1..10; [0] unused

    // Sets the label of key n (1..10), cut to 15 characters; redrawn at once when shown.
    void set(Page& page, int n, std::string_view text);
    const std::string& label(int n) const { return labels_[n]; }
    void show(Page& page);
    void hide(Page& page);  // row 25 blank
    bool shown() const { return shown_; }
    // Draws the line again where it is shown (after the text rows were cleared).
    void redraw(Page& page) const;

private:
    void draw(Page& page) const;
    Labels labels_{};
    bool shown_ = false;
};

// The label line's 80 characters (the fields of keys 1..10) for the given labels.
std::string keyLineText(const LabelLine::Labels& labels);

}  // namespace tvx
