#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scenario.h"

namespace tvx::test {

// Compares the whole 80x25 screen, as text, with tests/fixtures/info/<name>.txt. With
// TVX_UPDATE_GOLDEN set the file is written instead, to be checked by eye before it is kept.
inline void expectGoldenScreen(const Scenario& s, const std::string& name) {
    const std::filesystem::path file =
        std::filesystem::path(TVX_FIXTURES_DIR) / "info" / (name + ".txt");
    const std::string actual = s.screen() + "\n";
    if (std::getenv("TVX_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(file, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << "no golden screen " << file;
    EXPECT_EQ(actual, readFile(file)) << "screen differs from " << file;
}

}  // namespace tvx::test
