#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tvx {

// What a run of the program does, as its command line asks.
enum class CommandAction {
    RunScreens,     // the full-screen timer, as with no options
    ShowHelp,       // the usage on standard output
    ShowVersion,    // "torvanex " and the version on standard output
    UsageError,     // a line saying what is wrong and a hint, on standard error
    ListSessions,   // the kept sessions on standard output
    ReportSession,  // a kept session's report written to a file
    ExportCsv,      // a kept session's laps written to a file as CSV
    FollowSession,  // the operator's screen, read-only, replayed from the journal as it grows
    Serve,          // the live page over HTTP until a signal
    SetListen,      // not an action: where --serve listens (its operand)
    SetPublish,     // not an action: where --serve also sends each update (its operand)
};

// One option of the command line; the parser and the usage text are both made from a table
// of these, so an option is added by adding its row.
struct CommandOption {
    std::string_view longName;  // without the leading "--"; a literal (getopt needs its end)
    char shortName = 0;         // 0 when there is only the long form
    std::string_view operands;  // the words it takes after it, e.g. "FROM TO"; empty for none
                                // (such an option is best given only its long form); one in
                                // brackets, "[SESSION]", may be left out
    CommandAction action = CommandAction::RunScreens;
    std::string_view help;  // one line for the usage
};

enum class OutputStream { None, Out, Err };

// The decision taken from the command line, before anything touches the terminal.
struct CommandLine {
    CommandAction action = CommandAction::RunScreens;
    std::vector<std::string> operands;   // the words the chosen option took after it
    std::optional<std::string> listen;   // --listen's operand, with --serve
    std::optional<std::string> publish;  // --publish's operand, with --serve
    std::string text;                    // what to print, with its line ends
    OutputStream stream = OutputStream::None;
    std::string notice;  // a line for standard error after text (a warning beside the output)
    int exitStatus = 0;  // the status after printing text
};

// The exit status of a usage error and of a missing terminal.
constexpr int kUsageExitStatus = 2;

// The program's options.
std::span<const CommandOption> programOptions();

// Reads the words of a command line; args[0] is the program's name as it was called. Nothing
// is printed. --help and --version answer at once; any other action may be given only once.
CommandLine parseCommandLine(const std::vector<std::string>& args,
                             std::span<const CommandOption> options = programOptions());

// The usage that --help prints, its option lines made from the table.
std::string usageText(std::span<const CommandOption> options = programOptions());

// The words of main's argv.
std::vector<std::string> commandArguments(int argc, char** argv);

// Prints the command's text on its stream; the status to end with (1 when the text could not
// be written, said on standard error unless the reader of a pipe went away). SIGPIPE must be
// ignored for that.
int finishCommand(const CommandLine& command);

// Whether the full screen can run: standard input and standard output must be terminals.
Status terminalsPresent(bool inputIsTerminal, bool outputIsTerminal);

}  // namespace tvx
