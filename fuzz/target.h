#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::fuzz {

// One fuzz input through one check; a broken rule aborts, so that the fuzzer keeps the input.
inline int runCheck(std::optional<std::string> (*check)(std::string_view), const std::uint8_t* data,
                    std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (auto problem = check(input)) {
        std::fprintf(stderr, "fuzz check failed: %s\n", problem->c_str());
        std::abort();
    }
    return 0;
}

}  // namespace tvx::fuzz

// The entry point libFuzzer calls with each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
