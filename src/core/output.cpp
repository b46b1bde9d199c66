#include "core/output.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tvx {

void writeText(TextSink& out, std::string_view text) { out.put(text); }

void writeLine(TextSink& out, std::string_view text) {
    out.put(text);
    out.lineEnd();
}

void writeZoned(TextSink& out, std::string_view text) {
    constexpr int kZone = 14;
    out.put(text);
    int gap = kZone - out.column() % kZone;  // a full zone when the item ends on a zone start
    out.put(std::string(static_cast<std::size_t>(gap), ' '));
}

void writeNumber(TextSink& out, double x) {
    out.put(numberText(x));
    out.put(" ");
}

std::string numberText(double x) {
    if (!std::isfinite(x)) return std::isnan(x) ? " NaN" : (x < 0 ? "-Inf" : " Inf");
    std::string sign = x < 0 ? "-" : " ";
    double a = std::fabs(x);
    if (a == 0) return " 0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", a);  // 7 significant digits
    // Mantissa digits and the decimal exponent of the rounded value.
    std::string s(buf);
    auto e = s.find('e');
    int exponent = std::stoi(s.substr(e + 1));
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string body;
    if (exponent >= 7 || exponent < -8) {
        // Too large or too small for the plain form: mantissa with an exponent.
        body = digits.substr(0, 1);
        if (digits.size() > 1) body += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "E%+03d", exponent);
        body += ex;
    } else if (exponent >= 0) {
        std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            body = digits + std::string(intLen - digits.size(), '0');
        } else {
            body = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    } else {
        body = "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return sign + body;
}

std::string usingText(std::string_view pattern, double x) {
    // The numeric field: a run of '#' with at most one '.' among them.
    std::size_t start = pattern.find('#');
    if (start == std::string_view::npos) return std::string(pattern);
    std::size_t end = start;
    bool point = false;
    int decimals = 0;
    while (end < pattern.size()) {
        char c = pattern[end];
        if (c == '#') {
            if (point) ++decimals;
        } else if (c == '.' && !point && end + 1 < pattern.size() && pattern[end + 1] == '#') {
            point = true;
        } else {
            break;
        }
        ++end;
    }
    std::size_t width = end - start;
    char buf[512];
    if (!std::isfinite(x)) x = 0;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    std::string number(buf);
    if (number == "-0" || number.find_first_not_of("-0.") == std::string::npos) {
        if (number[0] == '-') number.erase(0, 1);  // no "-0.00"
    }
    // A field with no place before the point drops the leading zero.
    std::size_t pointAt = pattern.substr(start, width).find('.');
    if (pointAt == 0 && number.rfind("0.", 0) == 0) number.erase(0, 1);
    std::string field = number.size() <= width
                            ? std::string(width - number.size(), ' ') + number
                            : "%" + number;
    return std::string(pattern.substr(0, start)) + field + std::string(pattern.substr(end));
}

void writeUsing(TextSink& out, std::string_view pattern, double x) { out.put(usingText(pattern, x)); }

}  // namespace tvx
