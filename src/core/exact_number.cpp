#include "core/exact_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tvx {

Natural::Natural(std::uint64_t value) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
}

void Natural::trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

std::strong_ordering operator<=>(const Natural& a, const Natural& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
        if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
    }
    return std::strong_ordering::equal;
}

Natural& Natural::operator+=(const Natural& b) {
    if (limbs_.size() < b.limbs_.size()) limbs_.resize(b.limbs_.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        std::uint64_t sum = carry + limbs_[i] + (i < b.limbs_.size() ? b.limbs_[i] : 0);
        limbs_[i] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    return *this;
}

Natural& Natural::operator-=(const Natural& b) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        std::int64_t d = static_cast<std::int64_t>(limbs_[i]) - borrow -
                         (i < b.limbs_.size() ? static_cast<std::int64_t>(b.limbs_[i]) : 0);
        borrow = d < 0 ? 1 : 0;
        limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    trim();
    return *this;
}

Natural& Natural::operator*=(const Natural& b) {
    std::vector<std::uint32_t> product(limbs_.size() + b.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
            std::uint64_t t =
                static_cast<std::uint64_t>(limbs_[i]) * b.limbs_[j] + product[i + j] + carry;
            product[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        product[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    limbs_ = std::move(product);
    trim();
    return *this;
}

Natural& Natural::shiftLeft(unsigned bits) {
    if (isZero()) return *this;
    limbs_.insert(limbs_.begin(), bits / 32, 0);
    unsigned rest = bits % 32;
    if (rest != 0) {
        std::uint32_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            std::uint32_t next = limb >> (32 - rest);
            limb = (limb << rest) | carry;
            carry = next;
        }
        if (carry != 0) limbs_.push_back(carry);
    }
    return *this;
}

Natural& Natural::timesPowerOfTen(int exponent) {
    for (; exponent >= 9; exponent -= 9) *this *= Natural(1'000'000'000);
    std::uint64_t rest = 1;
    while (exponent-- > 0) rest *= 10;
    return *this *= Natural(rest);
}

Natural Natural::dividedBy(const Natural& divisor) const {
    // Long division one bit at a time: slow only for numbers no lap time or length comes near.
    Natural quotient, remainder;
    quotient.limbs_.assign(limbs_.size(), 0);
    for (std::size_t i = limbs_.size() * 32; i-- > 0;) {
        remainder.shiftLeft(1);
        if ((limbs_[i / 32] >> (i % 32)) & 1u) {
            if (remainder.isZero()) remainder.limbs_.push_back(0);
            remainder.limbs_[0] |= 1u;
        }
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient.limbs_[i / 32] |= 1u << (i % 32);
        }
    }
    quotient.trim();
    return quotient;
}

std::uint32_t Natural::divideInPlace(std::uint32_t divisor) {
    std::uint64_t rest = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
        std::uint64_t current = (rest << 32) | limbs_[i];
        limbs_[i] = static_cast<std::uint32_t>(current / divisor);
        rest = current % divisor;
    }
    trim();
    return static_cast<std::uint32_t>(rest);
}

std::string Natural::decimalText() const {
    if (isZero()) return "0";
    Natural rest = *this;
    std::string reversed;
    while (!rest.isZero()) {
        std::uint32_t chunk = rest.divideInPlace(1'000'000'000);
        for (int k = 0; k < 9; ++k, chunk /= 10) reversed += static_cast<char>('0' + chunk % 10);
    }
    while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
    return std::string(reversed.rbegin(), reversed.rend());
}

Ratio& Ratio::times(std::uint64_t factor) {
    numerator *= Natural(factor);
    return *this;
}

Ratio& Ratio::dividedBy(std::uint64_t divisor) {
    denominator *= Natural(divisor);
    return *this;
}

Ratio exactValueOf(double x) {
    Ratio r;
    if (!std::isfinite(x) || x == 0) return r;
    r.negative = x < 0;
    int exponent = 0;
    // 53 bits of mantissa make a whole number, so the value is mantissa * 2^exponent exactly.
    double mantissa = std::frexp(std::fabs(x), &exponent);
    r.numerator = Natural(static_cast<std::uint64_t>(std::ldexp(mantissa, 53)));
    exponent -= 53;
    if (exponent >= 0) {
        r.numerator.shiftLeft(static_cast<unsigned>(exponent));
    } else {
        r.denominator.shiftLeft(static_cast<unsigned>(-exponent));
    }
    return r;
}

Ratio decimalValueOf(double x) {
    Ratio r;
    if (!std::isfinite(x) || x == 0) return r;
    r.negative = x < 0;
    // The shortest form that reads back: "d.ddde+XX", at most 17 digits.
    char buf[64];
    auto* end =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific).ptr;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = text.find('e');
    std::uint64_t digits = 0;
    int places = 0;  // digits after the point
    bool afterPoint = false;
    for (char c : text.substr(0, e)) {
        if (c == '.') {
            afterPoint = true;
        } else {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            if (afterPoint) ++places;
        }
    }
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    exponent -= places;
    r.numerator = Natural(digits);
    if (exponent >= 0) {
        r.numerator.timesPowerOfTen(exponent);
    } else {
        r.denominator.timesPowerOfTen(-exponent);
    }
    return r;
}

std::string roundedDigits(const Ratio& x, int decimals) {
    // floor(|x| * 10^decimals + 1/2) = floor((2 * n * 10^decimals + d) / (2 * d)).
    Natural top = x.numerator;
    top.timesPowerOfTen(decimals);
    top.shiftLeft(1);
    top += x.denominator;
    Natural bottom = x.denominator;
    bottom.shiftLeft(1);
    std::string digits = top.dividedBy(bottom).decimalText();
    if (decimals <= 0) return digits;
    std::size_t places = static_cast<std::size_t>(decimals);
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    digits.insert(digits.size() - places, 1, '.');
    return digits;
}

}  // namespace tvx
