#pragma once
// Clock readings and durations written in tests as whole hundredths: 6530_h is 1:05.30.
#include "core/types.h"

namespace tvx {

constexpr Hundredths operator""_h(unsigned long long n) {
    return Hundredths{static_cast<Hundredths::rep>(n)};
}

}  // namespace tvx
