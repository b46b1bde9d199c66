#include "shell/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/version.h"

namespace tvx {

namespace {

constexpr CommandOption kProgramOptions[] = {
    {"help", 'h', "", CommandAction::ShowHelp, "show this help and exit"},
    {"version", 'V', "", CommandAction::ShowVersion, "show the version and exit"},
    {"sessions", 0, "", CommandAction::ListSessions, "list the kept sessions, newest first"},
    {"report", 0, "SESSION FILE", CommandAction::ReportSession,
     "write a kept session's report to FILE"},
    {"csv", 0, "SESSION FILE", CommandAction::ExportCsv,
     "write a kept session's laps to FILE as CSV"},
    {"follow", 0, "[SESSION]", CommandAction::FollowSession,
     "show the session being timed, read-only"},
    {"serve", 0, "", CommandAction::Serve, "serve the live timing page over HTTP"},
    {"listen", 0, "ADDRESS[:PORT]", CommandAction::SetListen,
     "with --serve: where (127.0.0.1:8470)"},
    {"publish", 0, "URL", CommandAction::SetPublish, "with --serve: also send each update to URL"},
};

constexpr std::string_view kProgramName = "torvanex";
constexpr std::string_view kHint = "Try 'torvanex --help'.\n";

// What getopt_long returns for row i: its short name, or for an option without one a number
// past every character.
int optionValue(std::span<const CommandOption> options, std::size_t i) {
    return options[i].shortName ? options[i].shortName : 256 + static_cast<int>(i);
}

bool answersAtOnce(CommandAction action) {
    return action == CommandAction::ShowHelp || action == CommandAction::ShowVersion;
}

std::size_t operandCount(std::string_view operands) {
    std::size_t count = 0;
    bool inWord = false;
    for (char c : operands) {
        if (c != ' ' && !inWord) ++count;
        inWord = c != ' ';
    }
    return count;
}

CommandLine usageError(std::string_view what) {
    CommandLine c;
    c.action = CommandAction::UsageError;
    c.text = std::string(kProgramName) + ": " + std::string(what) + "\n" + std::string(kHint);
    c.stream = OutputStream::Err;
    c.exitStatus = kUsageExitStatus;
    return c;
}

std::string quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

std::string longForm(const CommandOption& option) { return "--" + std::string(option.longName); }

}  // namespace

std::span<const CommandOption> programOptions() { return kProgramOptions; }

std::string usageText(std::span<const CommandOption> options) {
    std::vector<std::string> lefts;
    std::size_t width = 0;
    for (const CommandOption& o : options) {
        std::string left = o.shortName ? std::string("  -") + o.shortName + ", " : "      ";
        left += longForm(o);
        if (!o.operands.empty()) left += " " + std::string(o.operands);
        width = std::max(width, left.size());
        lefts.push_back(std::move(left));
    }
    std::string text =
        "Usage: torvanex [OPTION]\n"
        "A lap timer for kart races and practice sessions, in a terminal of 80x25.\n"
        "Without options it starts the full-screen timer.\n"
        "\n"
        "Options:\n";
    for (std::size_t i = 0; i < options.size(); ++i) {
        text += lefts[i] + std::string(width + 2 - lefts[i].size(), ' ');
        text += std::string(options[i].help) + "\n";
    }
    text +=
        "\n"
        "Reports are saved under the name typed after key 8 at the main menu, in the\n"
        "current folder unless the name gives a path. Kept sessions are in\n"
        "$XDG_STATE_HOME/torvanex (by default ~/.local/state/torvanex): every session\n"
        "is journaled there as it is timed, a session a lost run left unfinished is\n"
        "offered back at the next start, and SESSION is an identifier --sessions lists.\n"
        "\n"
        "--report writes the report key 8 would have saved when the session's journal\n"
        "ended: a track length typed at the main menu after the session, before the\n"
        "next one began, gives its speeds. FILE - is standard output; a pipe whose\n"
        "reader has gone ends with status 1 and no message. A FILE (or a name typed\n"
        "after key 8) ending in .html gets the report as one web page: every lap with\n"
        "the fastest marked, the same statistics and a lap-time chart; it prints on A4.\n"
        "\n"
        "--follow shows the operator's screen in another terminal, read-only, as the\n"
        "session is timed: the session being timed now (it waits while there is none),\n"
        "or SESSION and the sessions after it. Nothing is written; q leaves.\n"
        "\n"
        "--serve shows the session being timed, and the kept sessions, as a web page\n"
        "for the team's phones and browsers, updated as each lap is timed; it only\n"
        "reads the journals. It listens on 127.0.0.1 port 8470 unless --listen gives\n"
        "another address (0.0.0.0 for every network of this machine) or port.\n"
        "--publish also sends each update to a pub/sub server's publish endpoint\n"
        "(URL), which passes it on to any number of viewers; nothing waits for it.\n"
        "\n"
        "More in 'man torvanex', and in the help pages of the program: key H at the\n"
        "main menu.\n";
    return text;
}

CommandLine parseCommandLine(const std::vector<std::string>& args,
                             std::span<const CommandOption> options) {
    // getopt_long takes writable words, so it works on a copy.
    std::vector<std::string> words = args.empty() ? std::vector<std::string>{""} : args;
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    std::string shortOptions = "+";  // stop at the first word that is not an option
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const CommandOption& o = options[i];
        if (o.shortName) shortOptions += o.shortName;
        longOptions.push_back({o.longName.data(), no_argument, nullptr, optionValue(options, i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    auto rowOf = [&](int value) -> const CommandOption* {
        for (std::size_t i = 0; i < options.size(); ++i)
            if (optionValue(options, i) == value) return &options[i];
        return nullptr;
    };

    optind = 0;  // start afresh: this parse shares nothing with an earlier one
    opterr = 0;  // the messages are ours
    CommandLine parsed;
    const CommandOption* chosen = nullptr;
    for (;;) {
        int value =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (value == -1) break;
        if (value == '?') {
            // optopt names the option: 0 for an unknown long one, a known option's value when
            // its long form was given a value ("--help=x"), otherwise an unknown short one.
            if (optopt == 0) {
                std::string_view word = argv[optind - 1];
                return usageError("unknown option " + quoted(word.substr(0, word.find('='))));
            }
            if (const CommandOption* o = rowOf(optopt))
                return usageError("option " + quoted(longForm(*o)) + " takes no value");
            return usageError("unknown option " +
                              quoted(std::string("-") + static_cast<char>(optopt)));
        }
        const CommandOption* o = rowOf(value);
        if (o == nullptr)
            return usageError("unknown option " + quoted(argv[optind - 1]));  // not from the table
        if (o->action == CommandAction::SetListen || o->action == CommandAction::SetPublish) {
            // A setting of --serve, not an action of its own.
            std::optional<std::string>& setting =
                o->action == CommandAction::SetListen ? parsed.listen : parsed.publish;
            if (setting) return usageError("option " + quoted(longForm(*o)) + " is given twice");
            if (optind >= argc)
                return usageError("option " + quoted(longForm(*o)) + " needs " +
                                  std::string(o->operands));
            setting = argv[optind++];
            continue;
        }
        if (answersAtOnce(o->action)) {
            parsed.action = o->action;
            parsed.text = o->action == CommandAction::ShowHelp
                              ? usageText(options)
                              : std::string(kProgramName) + " " + kVersion + "\n";
            parsed.stream = OutputStream::Out;
            return parsed;
        }
        if (chosen)
            return usageError("option " + quoted(longForm(*o)) + " cannot be given with " +
                              quoted(longForm(*chosen)));
        chosen = o;
        parsed.action = o->action;
        // The operands are the words that follow the option; one in brackets only when given.
        if (o->operands.starts_with('[')) {
            if (optind < argc && argv[optind][0] != '-')
                parsed.operands.emplace_back(argv[optind++]);
            continue;
        }
        std::size_t count = operandCount(o->operands);
        if (static_cast<std::size_t>(argc - optind) < count)
            return usageError("option " + quoted(longForm(*o)) + " needs " +
                              std::string(o->operands));
        for (std::size_t k = 0; k < count; ++k) parsed.operands.emplace_back(argv[optind++]);
    }
    if (optind < argc) return usageError("unexpected argument " + quoted(argv[optind]));
    if (parsed.listen && parsed.action != CommandAction::Serve)
        return usageError("option '--listen' goes with '--serve'");
    if (parsed.publish && parsed.action != CommandAction::Serve)
        return usageError("option '--publish' goes with '--serve'");
    return parsed;
}

std::vector<std::string> commandArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

namespace {

int printText(const CommandLine& command) {
    if (command.stream == OutputStream::None) return command.exitStatus;
    std::FILE* stream = command.stream == OutputStream::Out ? stdout : stderr;
    std::fwrite(command.text.data(), 1, command.text.size(), stream);
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        // A reader that went away (a pipe closed by `head`) took what it wanted: nothing to say.
        if (errno == EPIPE) return 1;
        if (stream == stdout)
            std::fprintf(stderr, "torvanex: cannot write to standard output (%s)\n",
                         std::strerror(errno));
        return 1;
    }
    return command.exitStatus;
}

}  // namespace

int finishCommand(const CommandLine& command) {
    const int status = printText(command);
    // After the output, so that it is the last line a reader of a terminal sees.
    if (!command.notice.empty()) std::fputs(command.notice.c_str(), stderr);
    return status;
}

Status terminalsPresent(bool inputIsTerminal, bool outputIsTerminal) {
    if (!inputIsTerminal) return Error{Fault::InputIsNoTerminal, {}, {}};
    if (!outputIsTerminal) return Error{Fault::OutputIsNoTerminal, {}, {}};
    return {};
}

}  // namespace tvx
