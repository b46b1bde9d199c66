#include "core/output.h"

#include <charconv>
#include <cmath>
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
    // 7 significant digits as "d.dddddde+XX", whatever the locale.
    char buf[64];
    auto* end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 6).ptr;
    std::string s(buf, end);
    // Mantissa digits and the decimal exponent of the rounded value.
    auto e = s.find('e');
    std::string_view exponentText = std::string_view(s).substr(e + 1);
    bool negativeExponent = exponentText.front() == '-';
    exponentText.remove_prefix(1);  // the sign
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    if (negativeExponent) exponent = -exponent;
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string body;
    if (exponent >= 7 || exponent < -8) {
        // Too large or too small for the plain form: mantissa with an exponent.
        body = digits.substr(0, 1);
        if (digits.size() > 1) body += "." + digits.substr(1);
        std::string magnitude = std::to_string(negativeExponent ? -exponent : exponent);
        body += std::string(negativeExponent ? "E-" : "E+") + (magnitude.size() < 2 ? "0" : "") +
                magnitude;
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
    return usingText(pattern, exactValueOf(x));
}

std::string usingText(std::string_view pattern, const Ratio& x) {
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
    // Rounded from the exact value, halves away from zero; no "-0.00".
    std::string number = roundedDigits(x, decimals);
    if (x.negative && number.find_first_not_of("0.") != std::string::npos) number.insert(0, 1, '-');
    // A field with no place before the point drops the leading zero.
    std::size_t pointAt = pattern.substr(start, width).find('.');
    if (pointAt == 0 && number.rfind("0.", 0) == 0) number.erase(0, 1);
    std::string field =
        number.size() <= width ? std::string(width - number.size(), ' ') + number : "%" + number;
    return std::string(pattern.substr(0, start)) + field + std::string(pattern.substr(end));
}

void writeUsing(TextSink& out, std::string_view pattern, double x) {
    out.put(usingText(pattern, x));
}
void writeUsing(TextSink& out, std::string_view pattern, const Ratio& x) {
    out.put(usingText(pattern, x));
}

}  // namespace tvx
