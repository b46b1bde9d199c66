#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx {

// A whole number of any size, not negative: enough arithmetic to round a quotient exactly.
class Natural {
public:
    Natural(std::uint64_t value = 0);

    bool isZero() const { return limbs_.empty(); }
    Natural& operator+=(const Natural& b);
    Natural& operator-=(const Natural& b);  // b must not be larger
    Natural& operator*=(const Natural& b);
    Natural& shiftLeft(unsigned bits);
    Natural& timesPowerOfTen(int exponent);  // exponent >= 0
    // The quotient rounded down; the divisor must not be zero.
    Natural dividedBy(const Natural& divisor) const;
    std::string decimalText() const;  // "0" for zero

    friend bool operator==(const Natural&, const Natural&) = default;
    friend std::strong_ordering operator<=>(const Natural& a, const Natural& b);

private:
    std::uint32_t divideInPlace(std::uint32_t divisor);  // returns the remainder
    void trim();
    std::vector<std::uint32_t> limbs_;  // least significant first, no zero limb at the top
};

// An exact fraction with a sign, for values that must round as their true decimal value does.
struct Ratio {
    bool negative = false;
    Natural numerator{0};
    Natural denominator{1};

    Ratio& times(std::uint64_t factor);
    Ratio& dividedBy(std::uint64_t divisor);  // divisor above zero
};

// The exact value a finite double holds.
Ratio exactValueOf(double x);
// The shortest decimal that reads back as x: for a number typed with up to 15 significant
// digits, exactly the number as typed (0.8 is eight tenths, not the double nearest to it).
Ratio decimalValueOf(double x);

// |x| rounded to `decimals` places, halves away from zero: the digits with a point before the
// last `decimals` of them and at least one digit before the point ("0.05", "28.13", "7").
std::string roundedDigits(const Ratio& x, int decimals);

}  // namespace tvx
