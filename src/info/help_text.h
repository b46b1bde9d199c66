#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

inline constexpr std::string_view kNextScreenPrompt = "Press any key for next screen.";
inline constexpr std::string_view kContinuePrompt = "Press any key for to continue.";
inline constexpr int kHelpPages = 6;
inline constexpr int kHelpScreenLines = 18;  // text rows 4..21 of a help screen

// One screen of a help page: its text lines, written from row 4, and the prompt that ends it.
struct HelpScreen {
    std::vector<std::string> lines;
    std::string_view prompt;
};

// Help page n (1..6), screen by screen.
const std::vector<HelpScreen>& helpPage(int n);

}  // namespace tvx
