#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/checks.h"
#include "support/files.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

// Every input of a fuzz target's corpus and every input kept from a fault it found, through
// the target's check: in every build, not only the fuzz build.
struct Target {
    const char* name;
    std::optional<std::string> (*check)(std::string_view);
};

void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

std::vector<fs::path> inputsOf(const char* target) {
    std::vector<fs::path> files;
    for (const fs::path& folder :
         {fs::path(TVX_FUZZ_CORPUS_DIR) / target, fs::path(TVX_FUZZ_REGRESSIONS_DIR) / target}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzReplay : public testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, EveryKeptInputPassesItsCheck) {
    std::vector<fs::path> files = inputsOf(GetParam().name);
    ASSERT_FALSE(files.empty()) << "no corpus for " << GetParam().name;
    for (const fs::path& file : files) {
        EXPECT_EQ(GetParam().check(readFile(file)), std::nullopt) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         testing::Values(Target{"journal", fuzz::checkJournal},
                                         Target{"key_name", fuzz::checkKeyName},
                                         Target{"curses_keys", fuzz::checkCursesInput}),
                         [](const auto& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace tvx::test
