#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock_frame.h"
#include "core/terminal.h"
#include "core/types.h"
#include "store/state_snapshot.h"

namespace tvx {

// The journal of one session: line-oriented UTF-8 text, one event a line.
//
//   torvanex-journal 2                  the version line
//   origin 2026-12-23                   the date whose midnight is clock reading 0
//   format race                         race, pract or split
//   start 5221400                       the clock reading at the session start
//   set NAME VALUE...                   the settings snapshot, one line a field
//   key 5221500 F9                      a key the program took, at its clock reading
//   key 5221510 "1"                     an ordinary key, quoted
//   keyset 2                            the keys after it are read as keyset 2 reads them
//                                       (see session/session_events.h); before it, and in a journal
//                                       without it, as keyset 1
//   save ok | save failed "reason"      the outcome of a report save
//   note TEXT                           for a human reader only
//   resume                              a later run recovered the session and carries on
//   next 2026-12-23_15-00-00            a new session began in the same run: finished
//   end                                 the quit was confirmed: finished
//   closed                              recovery was declined: finished
//   summary pract 3601100 3740000 2210 "Car 1" 20 ...
//                                       after the line that finished it: the format, the start
//                                       and last readings, the journal's length in bytes before
//                                       this line and each kart's laps, so a listing reads one
//                                       line and a stat tells a later change (journals of
//                                       version 1 have no length, older ones no summary)
//
// Every line after the version line ends in its checksum: a blank, "#" and the CRC-32 of the
// text before the blank in eight lowercase hex digits ("key 5221500 F9 #1c291ca3"). A line
// whose checksum does not match is damaged, however well the rest reads. Journals of version
// 1 have no checksums and are read, and carried on, as that version wrote them.
//
// Key readings never decrease and lie within 0..400 days. A last line without its line end
// is a torn tail: it is ignored, and so is nothing before it. A line after the header that
// does not read (damaged, garbage, too long) ends the journal's valid beginning there: what
// comes before it is the session, the lines from it on are left out.

constexpr std::string_view kJournalMagic = "torvanex-journal";
constexpr int kJournalVersion = 2;
constexpr int kFirstCheckedVersion = 2;             // the first whose lines carry their checksum
constexpr std::size_t kLongestJournal = 64u << 20;  // bytes
constexpr std::size_t kLongestLine = 16u << 10;     // bytes, line end excluded
constexpr unsigned kJournalMode = 0600;

// Keys: F1..F10, other extended keys as "scan" and the decimal scan code (scan72 is Up),
// ordinary keys as one quoted character ("1", "\r" for Enter, "\e" for Escape, "\"").
// Nothing for a text that is no key: empty, a NUL, more than one character, an extended key
// with code 0.
std::optional<std::string> encodeKey(const KeyText& key);
std::optional<KeyText> decodeKey(std::string_view text);

enum class EventKind { Key, SaveOk, SaveFailed, Note, Resume, Next, End, Closed, Keyset };

struct JournalEvent {
    EventKind kind = EventKind::Key;
    Hundredths at{};   // Key: the clock reading at which the key was taken
    KeyText key;       // Key
    std::string text;  // SaveFailed: the reason; Note: the text; Next: the next session's id;
                       // Keyset: its number

    static JournalEvent keyAt(Hundredths at, KeyText key) {
        return {EventKind::Key, at, std::move(key), {}};
    }
    static JournalEvent of(EventKind kind, std::string text = {}) {
        return {kind, {}, {}, std::move(text)};
    }
    bool finishes() const {
        return kind == EventKind::Next || kind == EventKind::End || kind == EventKind::Closed;
    }
    bool operator==(const JournalEvent&) const = default;
};

// A line's text with its checksum after it, and the text of a line whose checksum matches
// (nothing for one without a checksum or with one that does not match).
std::string checkedLine(std::string_view text);
std::optional<std::string_view> checkedText(std::string_view line);

// One event as its line in a journal of `version`, without the line end. Nothing when the
// event cannot be written (a key that is no key, a note or reason with a line end or beyond
// the line limit, an id that is no session id).
std::optional<std::string> formatEvent(const JournalEvent& event, int version = kJournalVersion);

struct JournalHeader {
    CalendarDate origin;
    std::string format;  // the name of a format in the formats' table (FormatNames::names)
    Hundredths start{};
    StateSnapshot snapshot;
    int version = kJournalVersion;  // as its version line says; a journal is written in it
};
// The version line and the header, each line with its line end.
std::string formatHeader(const JournalHeader& header);

// The line that ends a finished journal: what a listing shows of it.
struct JournalSummary {
    std::string format;
    Hundredths start{}, last{};  // the start, and the reading of the last key
    struct Kart {
        std::string name;
        int laps = 0;
        bool operator==(const Kart&) const = default;
    };
    std::vector<Kart> karts;
    // The journal's bytes before the summary line; a journal of version 1 does not say.
    std::optional<std::size_t> length;
    bool operator==(const JournalSummary&) const = default;
};
// The summary line of a journal of `version` without its line end; nothing for one that
// cannot be written (a kart name with a line end or beyond the text limit, no length for a
// version that writes it).
std::optional<std::string> formatSummary(const JournalSummary& summary,
                                         int version = kJournalVersion);
// A summary line of any version: with a checksum it is one of this version's, and has the
// length; without, one of version 1.
std::optional<JournalSummary> readSummary(std::string_view line);

// How a journal's last complete line ends it, read without the rest of the journal.
enum class JournalEnding {
    Open,      // no finishing line: the journal must be read to know it
    Summary,   // the summary line: finished
    Finished,  // end or closed: finished (a journal of an older version)
    Next,      // next: finished once the next session's journal exists
};
struct JournalClose {
    JournalEnding ending = JournalEnding::Open;
    std::optional<JournalSummary> summary;  // Summary
    std::string next;                       // Next: the session id it names
};
JournalClose readTail(std::string_view lastLine);

struct ParsedJournal {
    JournalHeader header;
    std::vector<JournalEvent> events;
    std::vector<std::size_t> eventEnds;  // the byte just past each event's line
    std::optional<JournalSummary> summary;
    bool tornTail = false;          // a last line without its line end was ignored
    bool finished = false;          // it ends in next, end or closed
    std::size_t completeBytes = 0;  // the content up to the end of its last complete line
    std::size_t validBytes = 0;     // the content up to the end of its valid beginning
    std::size_t leftOutLines = 0;   // complete lines after the valid beginning
    std::size_t damagedLine = 0;    // the number of the first of them (from 1)
    std::string damage;             // why the first of them does not read
    Hundredths lastReading{};       // the start, or the reading of the last key
    // Kept as finished once, it no longer ends: cut short since (said by the store's load).
    bool endLost = false;
    bool damaged() const { return leftOutLines > 0; }
};
struct JournalRead {
    std::optional<ParsedJournal> journal;
    std::string error;  // one line when the content is no readable journal
};
// Reads untrusted content: never throws on it. A header that does not read makes no journal
// (the error names the line); after the header, the journal ends at the first line that does
// not read, and the lines from it on are counted as left out.
JournalRead parseJournal(std::string_view content);

// The end of the journal's content before its key number `keys` + 1 (counted from 1): the
// end of the event before it, or of the header; the valid beginning's end when there is no
// such key.
std::size_t endBeforeKey(const ParsedJournal& journal, std::size_t keys);

// Session ids: the start date and time, YYYY-MM-DD_HH-MM-SS, with -2, -3 ... when two
// sessions started in the same second.
bool isSessionId(std::string_view id);

}  // namespace tvx
