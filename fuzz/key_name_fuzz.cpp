#include "fuzz/checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tvx::fuzz::runCheck(tvx::fuzz::checkKeyName, data, size);
}
