#include "core/error.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/characters.h"

namespace tvx {

namespace {

struct FaultWords {
    Fault fault;
    std::string_view text;
};

// Every text the program shows for a failure, in one place.
constexpr std::array kFaultWords{
    FaultWords{Fault::NoHome, "sessions are not kept: no home folder is set (HOME)"},
    FaultWords{Fault::HomeNotAbsolute, "sessions are not kept: HOME is not an absolute path"},
    FaultWords{Fault::NoFolderNamed, "no state folder is named"},
    FaultWords{Fault::CannotCreateFolder, "cannot create the state folder {path}: {detail}"},
    FaultWords{Fault::FolderIsNoFolder,
               "cannot create the state folder {path}: {detail} is not a folder"},
    FaultWords{Fault::CannotOpenFolder, "cannot open the state folder {path}: {detail}"},
    FaultWords{Fault::CannotWriteFolder, "cannot write into the state folder {path}: {detail}"},
    FaultWords{Fault::CannotReadFolder, "cannot read the state folder {path}"},
    FaultWords{Fault::JournalNotWritten, "the journal cannot be written: {detail}"},
    FaultWords{Fault::BacklogFull,
               "too much is waiting to be written; the rest of the session is not journaled"},
    FaultWords{Fault::HeaderOutOfRange,
               "the session cannot be journaled: its header is out of range"},
    FaultWords{Fault::SnapshotOutOfRange, "the session cannot be journaled: {detail}"},
    FaultWords{Fault::CannotCreateJournal, "cannot create a journal[ in {path}]: {detail}"},
    FaultWords{Fault::TooManyInOneSecond,
               "cannot create a journal: too many sessions started at {detail}"},
    FaultWords{Fault::NotInFolder, "not a journal of the state folder"},
    FaultWords{Fault::CannotOpenJournal, "cannot open the journal: {detail}"},
    FaultWords{Fault::NotRegularFile, "it is not a regular file"},
    FaultWords{Fault::IsSymlink, "it is a symbolic link, not a journal"},
    FaultWords{Fault::IsFolder, "it is a folder, not a journal"},
    FaultWords{Fault::TooLarge, "the journal is larger than 64 MiB"},
    FaultWords{Fault::InUse, "the session is in use by another running instance"},
    FaultWords{Fault::CannotLock, "cannot lock the journal: {detail}"},
    FaultWords{Fault::Finished, "the session is finished"},
    FaultWords{Fault::CannotCut, "cannot cut the torn last line: {detail}"},
    FaultWords{Fault::Unreadable, "{detail}"},
    FaultWords{Fault::CannotReadJournal, "cannot read the journal: {detail}"},
    FaultWords{Fault::CannotSetAside, "cannot set the journal aside: {detail}"},
    FaultWords{Fault::TooManySetAside,
               "cannot set the journal aside: too many set aside under its name"},
    FaultWords{Fault::CannotKeepDamaged, "cannot keep the damaged journal aside: {detail}"},
    FaultWords{Fault::JournalVanished, "the journal {path} was removed"},
    FaultWords{Fault::NotASessionId,
               "'{detail}' is not a session identifier; 'torvanex --sessions' lists them"},
    FaultWords{Fault::NoSuchSession, "no session {detail} is kept[ in {path}]"},
    FaultWords{Fault::CannotReplay, "{detail}"},
    FaultWords{Fault::NotSaved, "Not saved: {path}: {detail}."},
    FaultWords{Fault::SettingOutOfRange, "{detail}"},
    FaultWords{Fault::InputIsNoTerminal,
               "standard input is not a terminal (the timer reads its keys from one)"},
    FaultWords{Fault::OutputIsNoTerminal,
               "standard output is not a terminal (the timer shows its screen on one)"},
    FaultWords{Fault::NoTerm, "Cannot use this terminal: TERM is not set."},
    FaultWords{Fault::NoTerminalDescriptions,
               "Cannot use this terminal: TERM={detail}, and no terminal descriptions were "
               "found."},
    FaultWords{Fault::UnknownTerminal,
               "Cannot use this terminal: TERM={detail} names an unknown terminal."},
    FaultWords{Fault::CannotPlaceCursor,
               "Cannot use this terminal: TERM={detail} cannot place the cursor."},
    FaultWords{Fault::TerminalUnusable, "Cannot use this terminal: {detail}."},
    FaultWords{Fault::CursesCannotStart, "Cannot use this terminal: curses cannot start on it."},
    FaultWords{Fault::NotAListenAddress, "'{path}' is no listening address: {detail}"},
    FaultWords{Fault::NotANumericAddress, "'{path}' is not a numeric IPv4 or IPv6 address"},
    FaultWords{Fault::CannotOpenSocket, "cannot open a socket: {detail}"},
    FaultWords{Fault::PortInUse, "cannot listen on {path}: the port is in use"},
    FaultWords{Fault::CannotListen, "cannot listen on {path}: {detail}"},
    FaultWords{Fault::CannotStartServer, "cannot start the server on {path}"},
    FaultWords{Fault::CannotTakeSignals, "cannot take signals: {detail}"},
    FaultWords{Fault::CannotWatchJournals, "cannot follow the journals: {detail}"},
    FaultWords{Fault::CannotWatchFolder, "cannot follow the journals in {path}: {detail}"},
    FaultWords{Fault::NotAPublishEndpoint,
               "'{path}' is no publish endpoint: give its http:// or https:// URL"},
    FaultWords{Fault::CannotPublish,
               "cannot publish to {path}: {detail}; the updates wait and go when it answers"},
};

// The words with the path and detail in them; a part in brackets is kept, or left out with
// `brief`.
std::string filled(std::string_view words, std::string_view path, std::string_view detail,
                   bool brief = false) {
    std::string out;
    for (std::size_t i = 0; i < words.size();) {
        if (words[i] == '[' || words[i] == ']') {
            if (brief && words[i] == '[') i = words.find(']', i);
            ++i;
        } else if (words.substr(i, 6) == "{path}") {
            out += path;
            i += 6;
        } else if (words.substr(i, 8) == "{detail}") {
            out += detail;
            i += 8;
        } else {
            out += words[i++];
        }
    }
    return out;
}

}  // namespace

std::string_view faultText(Fault fault) {
    for (const FaultWords& w : kFaultWords)
        if (w.fault == fault) return w.text;
    return "{detail}";
}

std::string Error::text() const { return filled(faultText(fault), path, detail); }

std::string shortenedPath(std::string_view path, std::size_t room) {
    constexpr std::u32string_view kEllipsis = U"...";
    const std::u32string characters = charactersOf(path);
    if (characters.size() <= room) return std::string(path);
    if (room <= kEllipsis.size()) return textOf(kEllipsis.substr(0, room));
    const std::size_t head = (room - kEllipsis.size()) / 3;
    const std::size_t tail = room - kEllipsis.size() - head;
    return textOf(characters.substr(0, head)) + textOf(kEllipsis) +
           textOf(characters.substr(characters.size() - tail));
}

namespace {

std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows) out += (out.empty() ? "" : "\n") + row;
    return out;
}

}  // namespace

std::string fittedMessage(std::string_view lead, const Error& error, std::size_t width,
                          std::size_t rows) {
    const std::string_view words = faultText(error.fault);
    const std::string indent(std::min(lead.find_first_not_of(' '), lead.size()), ' ');
    std::vector<std::string> best;
    // Broken at blanks, every row begun with the lead's indent.
    auto fits = [&](const std::string& text) {
        best = wrapWords(wordsOf(std::string_view(text).substr(indent.size())), indent, width);
        return best.size() <= rows;
    };
    if (fits(std::string(lead) + error.text())) return joined(best);
    // Characters are taken from the path, from its middle, down to a few that still say
    // what it is; never from the reason.
    constexpr std::size_t kShortest = 12;
    const std::size_t pathLength = static_cast<std::size_t>(characterCount(error.path));
    if (words.find("{path}") != std::string_view::npos) {
        for (std::size_t room = pathLength; room-- > kShortest;) {
            const std::string text =
                std::string(lead) + filled(words, shortenedPath(error.path, room), error.detail);
            if (fits(text)) return joined(best);
        }
    }
    // Then the words that can go (the path among them), then the lead's indent.
    std::string brief = std::string(lead) + filled(words, error.path, error.detail, true);
    if (fits(brief)) return joined(best);
    best = wrapWords(wordsOf(std::string_view(brief).substr(indent.size())), "", width);
    best.resize(rows);
    best.back() = firstCharacters(best.back(), static_cast<int>(width));
    return joined(best);
}

}  // namespace tvx
