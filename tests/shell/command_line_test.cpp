// The command line decides what a run does before any terminal exists.
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace tvx::test {
namespace {

const std::string kHint = "Try 'torvanex --help'.\n";

struct Case {
    std::vector<std::string> words;  // after the program's name
    CommandAction action;
    OutputStream stream;
    int status;
    std::string text;  // the exact text; "" for none, "usage" and "version" stand for those
};

CommandLine parse(const std::vector<std::string>& words,
                  std::span<const CommandOption> options = programOptions()) {
    std::vector<std::string> args{"./build/torvanex"};
    args.insert(args.end(), words.begin(), words.end());
    return parseCommandLine(args, options);
}

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

TEST(CommandLine, EachCommandLineGetsItsStreamStatusAndText) {
    using A = CommandAction;
    using S = OutputStream;
    const Case cases[] = {
        {{}, A::RunScreens, S::None, 0, ""},
        {{"--"}, A::RunScreens, S::None, 0, ""},
        {{"--help"}, A::ShowHelp, S::Out, 0, "usage"},
        {{"-h"}, A::ShowHelp, S::Out, 0, "usage"},
        {{"--version"}, A::ShowVersion, S::Out, 0, "version"},
        {{"-V"}, A::ShowVersion, S::Out, 0, "version"},
        {{"--ver"}, A::ShowVersion, S::Out, 0, "version"},
        // The first of them answers, whatever follows.
        {{"-hV"}, A::ShowHelp, S::Out, 0, "usage"},
        {{"--version", "--help", "extra"}, A::ShowVersion, S::Out, 0, "version"},
        {{"--bogus"}, A::UsageError, S::Err, 2, "torvanex: unknown option '--bogus'\n" + kHint},
        {{"--bogus=1"}, A::UsageError, S::Err, 2, "torvanex: unknown option '--bogus'\n" + kHint},
        {{"-x"}, A::UsageError, S::Err, 2, "torvanex: unknown option '-x'\n" + kHint},
        // An error part-way through a group of short options, then a fresh parse.
        {{"-xh"}, A::UsageError, S::Err, 2, "torvanex: unknown option '-x'\n" + kHint},
        {{"-h"}, A::ShowHelp, S::Out, 0, "usage"},
        {{"--help=all"},
         A::UsageError,
         S::Err,
         2,
         "torvanex: option '--help' takes no value\n" + kHint},
        {{"--bogus", "--help"},
         A::UsageError,
         S::Err,
         2,
         "torvanex: unknown option '--bogus'\n" + kHint},
        {{"race.txt"},
         A::UsageError,
         S::Err,
         2,
         "torvanex: unexpected argument 'race.txt'\n" + kHint},
        {{"-"}, A::UsageError, S::Err, 2, "torvanex: unexpected argument '-'\n" + kHint},
        {{"--", "-h"}, A::UsageError, S::Err, 2, "torvanex: unexpected argument '-h'\n" + kHint},
    };
    // "torvanex 1.2.3" and a line end.
    auto isVersionLine = [](const std::string& t) {
        std::string number = t.substr(std::min(t.size(), std::size_t{9}));
        return t.starts_with("torvanex ") && number.size() > 1 && number.ends_with('\n') &&
               number.find_first_not_of("0123456789.") == number.size() - 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("torvanex " + joined(c.words));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        CommandLine got = parse(c.words);
        // The parse itself prints nothing; only a run of the screens goes on to the terminal.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.stream, c.stream);
        EXPECT_EQ(got.exitStatus, c.status);
        EXPECT_TRUE(got.operands.empty());
        if (c.text == "usage") EXPECT_EQ(got.text, usageText());
        else if (c.text == "version") EXPECT_TRUE(isVersionLine(got.text)) << got.text;
        else EXPECT_EQ(got.text, c.text);
    }
}

TEST(CommandLine, UsageSaysWhatTheProgramIsAndWhereToReadMore) {
    std::string usage = usageText();
    EXPECT_EQ(usage.substr(0, usage.find('\n')), "Usage: torvanex [OPTION]");
    EXPECT_NE(
        usage.find("  -h, --help                   show this help and exit\n"
                   "  -V, --version                show the version and exit\n"
                   "      --sessions               list the kept sessions, newest first\n"
                   "      --report SESSION FILE    write a kept session's report to FILE\n"
                   "      --csv SESSION FILE       write a kept session's laps to FILE as CSV\n"
                   "      --follow [SESSION]       show the session being timed, read-only\n"
                   "      --serve                  serve the live timing page over HTTP\n"
                   "      --listen ADDRESS[:PORT]  with --serve: where (127.0.0.1:8470)\n"),
        std::string::npos)
        << usage;
    EXPECT_NE(usage.find("current folder"), std::string::npos);
    EXPECT_NE(usage.find("$XDG_STATE_HOME/torvanex (by default ~/.local/state/torvanex)"),
              std::string::npos);
    EXPECT_NE(usage.find("'man torvanex'"), std::string::npos);
    EXPECT_NE(usage.find("key H"), std::string::npos);
    std::size_t start = 0;
    for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
    EXPECT_EQ(start, usage.size());  // ends with a line end
}

// A table with an option that takes words after it, as options of the program may.
constexpr CommandOption kWithOperands[] = {
    {"help", 'h', "", CommandAction::ShowHelp, "show this help and exit"},
    {"copy", 0, "FROM TO", CommandAction::RunScreens, "copy FROM to TO"},
    {"list", 0, "", CommandAction::RunScreens, "list them"},
    {"watch", 0, "[NAME]", CommandAction::RunScreens, "watch NAME or the newest"},
};

TEST(CommandLine, AnOptionTakesTheWordsThatFollowIt) {
    CommandLine got = parse({"--copy", "a b", "-c"}, kWithOperands);
    EXPECT_EQ(got.stream, OutputStream::None);
    EXPECT_EQ(got.operands, (std::vector<std::string>{"a b", "-c"}));

    const std::pair<std::vector<std::string>, std::string> errors[] = {
        {{"--copy", "a"}, "torvanex: option '--copy' needs FROM TO\n"},
        {{"--copy", "a", "b", "c"}, "torvanex: unexpected argument 'c'\n"},
        {{"--copy", "a", "b", "--list"},
         "torvanex: option '--list' cannot be given with '--copy'\n"},
        {{"--list=1"}, "torvanex: option '--list' takes no value\n"},
        {{"--watch", "a", "b"}, "torvanex: unexpected argument 'b'\n"},
        {{"--watch", "--list"}, "torvanex: option '--list' cannot be given with '--watch'\n"},
    };
    for (const auto& [words, text] : errors) {
        SCOPED_TRACE(joined(words));
        got = parse(words, kWithOperands);
        EXPECT_EQ(got.action, CommandAction::UsageError);
        EXPECT_EQ(got.exitStatus, 2);
        EXPECT_EQ(got.text, text + kHint);
    }

    // A word in brackets may be left out.
    EXPECT_EQ(parse({"--watch"}, kWithOperands).operands, std::vector<std::string>{});
    EXPECT_EQ(parse({"--watch", "a"}, kWithOperands).operands, std::vector<std::string>{"a"});

    EXPECT_NE(usageText(kWithOperands)
                  .find("  -h, --help          show this help and exit\n"
                        "      --copy FROM TO  copy FROM to TO\n"
                        "      --list          list them\n"
                        "      --watch [NAME]  watch NAME or the newest\n"),
              std::string::npos)
        << usageText(kWithOperands);
}

TEST(CommandLine, TheScreensNeedATerminalOnBothStreams) {
    const std::string noInput =
        "standard input is not a terminal (the timer reads its keys from one)";
    const std::string noOutput =
        "standard output is not a terminal (the timer shows its screen on one)";
    EXPECT_TRUE(terminalsPresent(true, true));
    struct Streams {
        bool input, output;
        Fault fault;
        const std::string& text;
    };
    for (const Streams& c : {Streams{false, true, Fault::InputIsNoTerminal, noInput},
                             Streams{true, false, Fault::OutputIsNoTerminal, noOutput},
                             Streams{false, false, Fault::InputIsNoTerminal, noInput}}) {
        const Status present = terminalsPresent(c.input, c.output);
        ASSERT_FALSE(present);
        EXPECT_TRUE(present.is(c.fault));
        EXPECT_EQ(present.error().text(), c.text);
    }
}

}  // namespace
}  // namespace tvx::test
