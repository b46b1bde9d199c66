#include "shell/session_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/safe_file.h"
#include "replay/session_laps.h"
#include "session/html_report.h"
#include "session/report.h"
#include "shell/program.h"
#include "shell/recovery.h"

namespace tvx {

namespace {

CommandLine printed(std::string text) {
    CommandLine c;
    c.text = std::move(text);
    c.stream = OutputStream::Out;
    return c;
}

CommandLine failed(const std::string& what, int status = 1) {
    CommandLine c;
    c.text = "torvanex: " + what + "\n";
    c.stream = OutputStream::Err;
    c.exitStatus = status;
    return c;
}

CommandLine quietFailure() {
    CommandLine c;
    c.exitStatus = 1;
    return c;
}

std::string lengthText(Hundredths h) {
    const std::chrono::hh_mm_ss<Seconds> t(std::chrono::floor<Seconds>(std::max(h, Hundredths{})));
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(t.hours().count()),
                  static_cast<long long>(t.minutes().count()),
                  static_cast<long long>(t.seconds().count()));
    return buf;
}

template <class Karts>
std::string lapsText(const Karts& karts) {
    std::string text;
    for (const auto& k : karts) {
        if (!text.empty()) text += ", ";
        text += k.name + " " + std::to_string(k.laps);
    }
    return text;
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text + "  ";
}

constexpr const char* kEndLost = "its end is missing (cut short after it was finished)";

// How many lines of a damaged journal are left out, and where and why.
std::string leftOutText(const ParsedJournal& journal) {
    const std::size_t n = journal.leftOutLines;
    return std::to_string(n) + (n == 1 ? " line" : " lines") + " left out (" + journal.damage + ")";
}

// A kept session's journal, read.
Result<ParsedJournal> readKept(const StateFolder& folder, const std::string& id) {
    if (!isSessionId(id)) return Error{Fault::NotASessionId, {}, id};
    if (folder.problem) return *folder.problem;
    // An identifier names a file of the state folder (or its finished folder) and nothing else.
    if (::access(folder.path.c_str(), F_OK) != 0)
        return Error{Fault::NoSuchSession, folder.path, id};
    JournalStore store(folder.path, StoreAccess::Read);
    if (store.problem()) return *store.problem();
    const std::optional<std::string> path = store.pathOfId(id);
    if (!path) return Error{Fault::NoSuchSession, folder.path, id};
    Result<ParsedJournal> read = store.load(*path);
    if (!read)
        return Error{Fault::Unreadable, *path,
                     "the session " + id + " cannot be read: " + read.error().text()};
    return read;
}

std::optional<CommandLine> replayProblem(const ReplayDriver& driver, const std::string& id) {
    if (driver.status()) return std::nullopt;
    return failed("the session " + id + " cannot be replayed: " + driver.status().error().text());
}

// `file` "-" is standard output. A reader that went away (a pipe closed by `head`) is no
// failure to report: the exit status is 1 and nothing is said. What a damaged journal gave is
// written, and said on standard error with the status of a partial output.
CommandLine written(const std::string& file, const std::string& bytes, const ParsedJournal& journal,
                    const std::string& id) {
    CommandLine out = file == "-" ? printed(bytes) : CommandLine{};
    if (file != "-") {
        if (Status saved = writeFileSafely(file, bytes); !saved) {
            if (saved.error().code == EPIPE) return quietFailure();
            return commandFailure(saved.error());
        }
    }
    if (journal.damaged() || journal.endLost) {
        std::string what = journal.damaged() ? leftOutText(journal) : "";
        if (journal.endLost) what += (what.empty() ? "" : "; ") + std::string(kEndLost);
        out.notice = "torvanex: the session " + id + " is damaged: " + what +
                     "; only the part before the damage is written\n";
        out.exitStatus = kPartialExitStatus;
    }
    return out;
}

}  // namespace

CommandLine commandFailure(const Error& error) {
    return failed(error.text(), error.fault == Fault::NotASessionId ? kUsageExitStatus : 1);
}

bool isSessionCommand(CommandAction action) {
    return action == CommandAction::ListSessions || action == CommandAction::ReportSession ||
           action == CommandAction::ExportCsv;
}

CommandLine runSessionCommand(const CommandLine& command, const StateFolder& folder) {
    const auto& words = command.operands;
    switch (command.action) {
        case CommandAction::ListSessions: return listSessions(folder);
        case CommandAction::ReportSession: return reportSession(folder, words.at(0), words.at(1));
        case CommandAction::ExportCsv: return exportSessionCsv(folder, words.at(0), words.at(1));
        default: return command;
    }
}

CommandLine listSessions(const StateFolder& folder) {
    if (folder.problem) return commandFailure(*folder.problem);
    if (::access(folder.path.c_str(), F_OK) != 0)
        return printed("No sessions are kept in " + folder.path + ".\n");
    if (::access(folder.path.c_str(), R_OK | X_OK) != 0)
        return commandFailure(Error{Fault::CannotReadFolder, folder.path, {}});
    JournalStore store(folder.path, StoreAccess::Read);
    if (store.problem()) return commandFailure(*store.problem());
    std::vector<SessionInfo> sessions = store.list();
    if (sessions.empty()) return printed("No sessions are kept in " + folder.path + ".\n");

    std::size_t idWidth = 7;
    for (const SessionInfo& s : sessions) idWidth = std::max(idWidth, s.id.size());
    std::string out = padded("SESSION", idWidth) + padded("FORMAT", 8) + padded("STARTED", 19) +
                      padded("   LENGTH", 9) + "LAPS\n";
    for (const SessionInfo& s : sessions) {
        char started[32];
        std::snprintf(started, sizeof started, "%04d-%02d-%02d %02d:%02d:%02d", s.date.year,
                      s.date.month, s.date.day, s.hour, s.minute, s.second);
        std::string format = "?", length = "?", laps, mark;
        if (s.locked) mark = "in use";
        else if (!s.finished) mark = "unfinished";
        if (s.unusable && s.problem) {
            mark = "cannot be read: " + s.problem->text();
        } else if (s.bad && s.problem) {
            mark = "unreadable: " + s.problem->text();
        } else if (const SessionFormat* f =
                       s.summary && !s.changed ? sessionFormat(s.summary->format) : nullptr) {
            // A finished journal of this version: its last line says it all.
            format = f->word;
            length = lengthText(s.summary->last - s.summary->start);
            laps = lapsText(s.summary->karts);
        } else if (Result<ParsedJournal> read = store.load(s.path); read) {
            length = lengthText(read->lastReading - read->header.start);
            std::unique_ptr<ReplayDriver> replay = replayJournal(*read, programActions());
            if (replay->format()) format = replay->format()->word;
            if (replay->status()) {
                laps = lapsText(kartLaps(replay->reportState(), *replay->format()));
            } else {
                mark = "cannot be replayed: " + replay->status().error().text();
            }
            if (s.changed) mark = "changed since it was finished";
            if (read->damaged()) {
                if (!mark.empty()) mark += "; ";
                mark += "damaged: " + leftOutText(*read);
            }
            if (read->endLost) mark += std::string("; ") + kEndLost;
        } else if (!s.locked) {
            mark = "unreadable: " + read.error().text();
        }
        std::string lengthField =
            length.size() < 9 ? std::string(9 - length.size(), ' ') + length : length;
        out += padded(s.id, idWidth) + padded(format, 8) + padded(started, 19) +
               padded(lengthField, 9) + laps;
        if (!mark.empty()) out += (laps.empty() ? "[" : "  [") + mark + "]";
        out += "\n";
    }
    return printed(out);
}

CommandLine reportSession(const StateFolder& folder, const std::string& id,
                          const std::string& file) {
    Result<ParsedJournal> kept = readKept(folder, id);
    if (!kept) return commandFailure(kept.error());
    std::unique_ptr<ReplayDriver> replay = replayJournal(*kept, programActions());
    if (auto failure = replayProblem(*replay, id)) return *failure;
    // The report as key 8 writes it; the split format's date and time are those of the last
    // reading in the journal, where the session ended.
    ReplayTerminal end(kept->header.origin, kept->lastReading, {});
    Console con(end);
    SessionState state = replay->reportState();
    Context ctx{state, con};
    if (isHtmlName(file)) return written(file, replay->format()->htmlReport(ctx), *kept, id);
    ReportText report;
    replay->format()->writeReport(ctx, report);
    return written(file, report.bytes(), *kept, id);
}

CommandLine exportSessionCsv(const StateFolder& folder, const std::string& id,
                             const std::string& file) {
    Result<ParsedJournal> kept = readKept(folder, id);
    if (!kept) return commandFailure(kept.error());
    const JournalHeader& header = kept->header;
    std::unique_ptr<ReplayDriver> replay = replayJournal(*kept, programActions());
    if (auto failure = replayProblem(*replay, id)) return *failure;
    return written(file, lapsCsv(replay->laps(), *replay->format(), header.origin, header.start),
                   *kept, id);
}

}  // namespace tvx
