#include "core/time_text.h"

#include <cctype>
#include <string>

namespace tvx {

namespace {
Hundredths floorDiv(Hundredths a, Hundredths b) {
    Hundredths q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

std::string timeText(Hundredths duration, int decimals) {
    Hundredths minutes = floorDiv(duration, 6000);
    Hundredths rest = duration - minutes * 6000;  // 0 .. 5999 hundredths
    std::string text = minutes < 1 ? " 0" : (minutes < 10 ? " " : "") + std::to_string(minutes);
    const int seconds = static_cast<int>(rest / 100);
    text += ':';
    text += static_cast<char>('0' + seconds / 10);
    text += static_cast<char>('0' + seconds % 10);
    if (decimals >= 1) {
        text += '.';
        text += static_cast<char>('0' + rest / 10 % 10);
    }
    return text;
}

std::string runningTimerText(Hundredths duration) { return timeText(duration, 0) + ".0"; }

Hundredths lapLineSeconds(std::string_view line) {
    std::size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) return 0;
    // Minutes: the digits just before the colon.
    Hundredths minutes = 0, scale = 1;
    std::size_t i = colon;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(line[i - 1]))) {
        minutes += (line[i - 1] - '0') * scale;
        scale *= 10;
        --i;
        if (scale > 1'000'000'000) break;
    }
    // Seconds: digits, then at most two decimals, after the colon.
    std::size_t j = colon + 1;
    Hundredths seconds = 0;
    bool any = false;
    while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])) && j < colon + 4) {
        seconds = seconds * 10 + (line[j] - '0');
        any = true;
        ++j;
    }
    Hundredths fraction = 0;
    if (j < line.size() && line[j] == '.') {
        ++j;
        Hundredths weight = 10;
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) {
            if (weight > 0) fraction += (line[j] - '0') * weight;
            weight /= 10;
            any = true;
            ++j;
        }
    }
    if (!any && scale == 1) return 0;
    return minutes * 6000 + seconds * 100 + fraction;
}

}  // namespace tvx
