#include "core/time_text.h"

#include <cctype>
#include <cstdio>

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
    char buf[48];
    std::string minuteField;
    if (minutes < 1) {
        minuteField = " 0";
    } else if (minutes < 10) {
        std::snprintf(buf, sizeof buf, " %lld", static_cast<long long>(minutes));
        minuteField = buf;
    } else {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(minutes));
        minuteField = buf;
    }
    if (decimals >= 1) {
        std::snprintf(buf, sizeof buf, "%02lld.%lld", static_cast<long long>(rest / 100),
                      static_cast<long long>(rest / 10 % 10));
    } else {
        std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(rest / 100));
    }
    return minuteField + ":" + buf;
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
