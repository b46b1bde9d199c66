#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scenario.h"

namespace tvx::test {

// Compares the whole 80x25 screen, as text, with tests/fixtures/info/<name>.txt. With
// TVX_UPDATE_GOLDEN set the file is written instead, to be checked by eye before it is kept.
inline void expectGoldenScreen(const Scenario& s, const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(TVX_FIXTURES_DIR) / "info" / (name + ".txt");
    const std::string actual = s.screen() + "\n";
    if (std::getenv("TVX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(file, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no golden screen " << file;
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "screen differs from " << file;
}

}  // namespace tvx::test
