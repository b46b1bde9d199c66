#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tvx {

// What went wrong, for every failure the program reports: the journal, recovery, the save
// step, the session commands, the terminal's start-up and the live server. Code decides by the
// fault, never by the words; the words come from one table (faultText), with the path and the
// detail filled in.
enum class Fault {
    // The state folder.
    NoHome,           // no home folder is set
    HomeNotAbsolute,  // HOME is no absolute path
    NoFolderNamed,    // an empty folder name
    CannotCreateFolder,
    FolderIsNoFolder,  // detail: the part of the path that is not a folder
    CannotOpenFolder,
    CannotWriteFolder,
    CannotReadFolder,
    // One journal.
    JournalNotWritten,  // a write or flush failed; detail: the system's reason
    BacklogFull,        // too much waiting: the rest of the session is dropped
    HeaderOutOfRange,
    SnapshotOutOfRange,  // detail: the setting's problem
    CannotCreateJournal,
    TooManyInOneSecond,  // detail: the start
    NotInFolder,
    CannotOpenJournal,
    NotRegularFile,
    IsSymlink,
    IsFolder,
    TooLarge,
    InUse,
    CannotLock,
    Finished,
    CannotCut,
    Unreadable,         // detail: where and why the content does not read
    CannotReadJournal,  // detail: the system's reason
    CannotSetAside,
    TooManySetAside,
    CannotKeepDamaged,
    JournalVanished,  // the open journal's name is gone (its folder or file removed)
    // The command line.
    NotASessionId,  // detail: the identifier
    NoSuchSession,  // detail: the identifier
    CannotReplay,   // detail: why
    // A file written by a save or an export; detail: the reason.
    NotSaved,
    // The kept settings of a session.
    SettingOutOfRange,  // detail: the first value out of range
    // The terminal the full screen runs on.
    InputIsNoTerminal,
    OutputIsNoTerminal,
    NoTerm,                  // TERM is not set
    NoTerminalDescriptions,  // detail: TERM
    UnknownTerminal,         // detail: TERM
    CannotPlaceCursor,       // detail: TERM
    TerminalUnusable,        // detail: the system's reason
    CursesCannotStart,
    // The live server; path: the address as given or as listened on.
    NotAListenAddress,  // detail: why
    NotANumericAddress,
    CannotOpenSocket,  // detail: the system's reason
    PortInUse,
    CannotListen,  // detail: the system's reason
    CannotStartServer,
    CannotTakeSignals,    // detail: the system's reason
    CannotWatchJournals,  // detail: the system's reason
    CannotWatchFolder,    // path: the state folder; detail: the system's reason
    // The published feed; path: the publish endpoint's URL.
    NotAPublishEndpoint,
    CannotPublish,  // detail: why
};

struct Error {
    Fault fault;
    std::string path;    // the file or folder concerned, when there is one
    std::string detail;  // the reason, the line or the name, as the fault's text takes it
    int code = 0;        // the system's error number behind it, when there is one
    bool operator==(const Error&) const = default;

    // The fault's words with the path and the detail in them.
    std::string text() const;
};

// The words of a fault, with "{path}" and "{detail}" where they go.
std::string_view faultText(Fault fault);

// `lead` and the error's text in at most `rows` rows of `width` characters (joined by line
// ends, broken at blanks, later rows indented as the lead is): when they do not fit, the path
// is shortened in its middle ("/home/ann/.lo...ate/torvanex"), never the reason; then the
// words a text marks as able to go are left out, then the lead's indent; only what still
// does not fit is cut at its end.
std::string fittedMessage(std::string_view lead, const Error& error, std::size_t width,
                          std::size_t rows = 1);
// A path cut to `room` characters in its middle, so that its start and its file name show.
std::string shortenedPath(std::string_view path, std::size_t room);

// A value or the error that kept it from being made (std::expected, which GCC 12 lacks).
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
    Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)
    explicit operator bool() const { return v_.index() == 0; }
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// Done, or the error that kept it from being done.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)
    explicit operator bool() const { return !error_; }
    const Error& error() const { return *error_; }
    bool is(Fault fault) const { return error_ && error_->fault == fault; }

private:
    std::optional<Error> error_;
};

}  // namespace tvx
