/*
 * Turns the events, header and summary of a session journal into lines of text and reads such
 * lines back. Writing goes in two steps: eventText or summaryText makes the bare text, then lineOf
 * adds the checksum if the journal's version has one. Reading undoes this with checkedText and
 * then readEvent or readSummaryText, which write their result out again and accept the line only
 * when both texts are equal. The writing functions therefore also decide what can be read.
 * parseJournal builds on these: a fault in the header yields no journal, while a fault after it
 * only ends the valid part. The functions keep no state between calls.
 */
#include "store/journal_format.h"

#include <zlib.h>

#include <algorithm>

#include "store/format_names.h"
#include "store/journal_text.h"

namespace tvx {

namespace {

constexpr int kFirstFunctionCode = 59, kLastFunctionCode = 68;  // F1, F10
constexpr std::size_t kLongestText = 1024;  // bytes of a note, a reason or a key name

// A saved file's path as a "save ok" line holds it: one that reads back as written.
bool isSavedPath(const std::string& path) {
    return !path.empty() && path.size() <= kLongestText && path.find('\0') == std::string::npos;
}

// A single byte counts only below 0x80, because a higher one is just a piece of a UTF-8 character.
// A longer key must be exactly one character, measured by utf8CharLength. A leading NUL is refused
// here since it marks an extended key, which encodeKey handles first.
bool isOrdinaryKey(std::string_view k) {
    if (k.empty() || k[0] == '\0') return false;
    if (k.size() == 1) return static_cast<unsigned char>(k[0]) < 0x80;
    return journal::utf8CharLength(k) == k.size();
}

// A note is written without quotes up to the line's end, so a control character such as a line
// feed would split it into two lines.
bool isPlainText(std::string_view t) {
    if (t.empty() || t.size() > kLongestText || !journal::isUtf8(t)) return false;
    return std::ranges::none_of(t, [](char c) {
        // Without this cast, bytes from 0x80 up would be negative where char is signed, count as
        // below 0x20 and turn away every non-ASCII note.
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

constexpr std::string_view kCheckLead = " #";
constexpr std::size_t kCheckDigits = 8;

std::uint32_t crcOf(std::string_view text) {
    uLong crc = ::crc32(0L, nullptr, 0);
    // Lines are at most a few KiB, far below what one call takes.
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return static_cast<std::uint32_t>(crc);
}

bool checked(int version) { return version >= kFirstCheckedVersion; }

}  // namespace

std::string checkedLine(std::string_view text) {
    static const char* const hex = "0123456789abcdef";
    std::string line(text);
    line += kCheckLead;
    const std::uint32_t crc = crcOf(text);
    // Takes four bits at a time from the top, so there are always eight digits and leading zeros
    // stay: 0x1c291ca3 gives "1" at shift 28, "c" at shift 24 and "3" at shift 0.
    for (int shift = 28; shift >= 0; shift -= 4) line += hex[(crc >> shift) & 15];
    return line;
}

// The result is a view into `line`, so the caller's text must outlive it. The last ten bytes are
// taken as the tail: the 24 bytes of "key 5221500 F9 #1c291ca3" split into 14 of text and 10 of
// tail.
std::optional<std::string_view> checkedText(std::string_view line) {
    const std::size_t tail = kCheckLead.size() + kCheckDigits;
    if (line.size() < tail) return std::nullopt;
    const std::string_view text = line.substr(0, line.size() - tail);
    // The one spelling the writer makes: lowercase digits, and the text's own checksum.
    if (line.substr(text.size()) != std::string_view(checkedLine(text)).substr(text.size()))
        return std::nullopt;
    return text;
}

std::optional<std::string> encodeKey(const KeyText& key) {
    // An extended key is two bytes, NUL and then the scan code. The NUL test matters because an
    // ordinary two-byte UTF-8 character has the same length.
    if (key.size() == 2 && key[0] == '\0') {
        int code = static_cast<unsigned char>(key[1]);
        if (code == 0) return std::nullopt;
        // Code 60 becomes "F2" (60 - 59 + 1), while code 72 lies outside 59..68 and becomes
        // "scan72".
        if (code >= kFirstFunctionCode && code <= kLastFunctionCode) {
            return "F" + std::to_string(code - kFirstFunctionCode + 1);
        }
        return "scan" + std::to_string(code);
    }
    if (!isOrdinaryKey(key)) return std::nullopt;
    return journal::quote(key);
}

std::optional<KeyText> decodeKey(std::string_view text) {
    KeyText key;
    if (!text.empty() && text[0] == '"') {
        auto tokens = journal::tokenize(text);
        if (!tokens || tokens->size() != 1 || !(*tokens)[0].quoted) return std::nullopt;
        key = (*tokens)[0].text;
    } else if (text.size() >= 2 && text[0] == 'F') {
        auto n = journal::parseInteger(text.substr(1));
        // The range is checked before the cast to int, so the cast only ever sees 1..10; the scan
        // code below is treated alike with 1..255.
        if (!n || *n < 1 || *n > 10) return std::nullopt;
        key = keys::F(static_cast<int>(*n));
    } else if (text.substr(0, 4) == "scan") {
        auto code = journal::parseInteger(text.substr(4));
        if (!code || *code < 1 || *code > 255) return std::nullopt;
        key = keys::extended(static_cast<int>(*code));
    } else {
        return std::nullopt;
    }
    // Each key has one spelling: "F01", "scan60" and "\x0D" are not read as keys.
    auto canonical = encodeKey(key);
    // This also turns away a quoted text that is no single key, such as "", because encodeKey
    // gives nothing for it.
    if (!canonical || *canonical != text) return std::nullopt;
    return key;
}

bool isSessionId(std::string_view id) {
    // In the pattern a "d" stands for a digit and any other character for itself.
    constexpr std::string_view pattern = "dddd-dd-dd_dd-dd-dd";
    if (id.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        bool digit = id[i] >= '0' && id[i] <= '9';
        if (pattern[i] == 'd' ? !digit : id[i] != pattern[i]) return false;
    }
    // The pattern only fixes the shape. parseDate judges the date part, and the hour, minute and
    // second are read from offsets 11, 14 and 17, so "2026-12-23_15-00-00" gives 15, 0 and 0.
    if (!parseDate(id.substr(0, 10))) return false;
    auto two = [&](std::size_t at) { return (id[at] - '0') * 10 + (id[at + 1] - '0'); };
    if (two(11) > 23 || two(14) > 59 || two(17) > 59) return false;
    std::string_view suffix = id.substr(pattern.size());
    if (suffix.empty()) return true;
    // -2 ... -999999: the second and later sessions of the same second.
    if (suffix[0] != '-' || suffix.size() < 2 || suffix.size() > 7 || suffix[1] == '0')
        return false;
    for (char c : suffix.substr(1)) {
        if (c < '0' || c > '9') return false;
    }
    // The first session of a second has no suffix, so "-1" would be a second name for it. Leading
    // zeros, as in "-02", were refused above for the same reason.
    return suffix != "-1";
}

namespace {

// An event's text, as a line of version 1 holds it and before the checksum of later ones.
std::optional<std::string> eventText(const JournalEvent& e) {
    std::string line;
    // readEvent compares lines with what this switch makes, so changing a spelling here also makes
    // existing journals with the old spelling stop reading at that line.
    switch (e.kind) {
        case EventKind::Key: {
            auto key = encodeKey(e.key);
            if (!key || e.at < Hundredths{} || e.at > snapshot_limits::kLatestReading)
                return std::nullopt;
            line = "key " + std::to_string(e.at.count()) + " " + *key;
            break;
        }
        case EventKind::SaveOk:
            // With the file's full path when it can be written (a journal of 1.1.0 has none).
            line = "save ok";
            // A path that cannot be written is left out and the event still gets its line, so the
            // outcome of the save is not lost. The other kinds give nothing when their text does
            // not fit.
            if (isSavedPath(e.text)) line += " " + journal::quote(e.text);
            break;
        case EventKind::SaveFailed:
            if (e.text.size() > kLongestText || e.text.find('\0') != std::string::npos)
                return std::nullopt;
            line = "save failed " + journal::quote(e.text);
            break;
        case EventKind::Note:
            if (!isPlainText(e.text)) return std::nullopt;
            line = "note " + e.text;
            break;
        case EventKind::Resume: line = "resume"; break;
        case EventKind::Next:
            if (!isSessionId(e.text)) return std::nullopt;
            line = "next " + e.text;
            break;
        case EventKind::End: line = "end"; break;
        case EventKind::Closed: line = "closed"; break;
        case EventKind::Keyset:
            // Accepts 1 to 999 without leading zeros: "2" passes, "02" and "0" do not. The empty
            // test comes first because e.text[0] is read after it.
            if (e.text.empty() || e.text.size() > 3 || e.text[0] < '1' ||
                e.text.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            line = "keyset " + e.text;
            break;
    }
    return line;
}

// A line's text as a journal of `version` writes it.
std::string lineOf(std::string_view text, int version) {
    return checked(version) ? checkedLine(text) : std::string(text);
}

}  // namespace

std::optional<std::string> formatEvent(const JournalEvent& e, int version) {
    auto text = eventText(e);
    if (!text) return std::nullopt;
    return lineOf(*text, version);
}

std::string formatHeader(const JournalHeader& h) {
    const int version = h.version;
    // The version line never gets a checksum, since a reader must know the version before it can
    // tell whether lines carry one. The order of the lines below is fixed too: parseJournal looks
    // for origin, format and start at the second, third and fourth line.
    std::string out = std::string(kJournalMagic) + " " + std::to_string(version) + "\n";
    out += lineOf("origin " + dateText(h.origin), version) + "\n";
    out += lineOf("format " + h.format, version) + "\n";
    out += lineOf("start " + std::to_string(h.start.count()), version) + "\n";
    for (const std::string& line : snapshotLines(h.snapshot))
        out += lineOf("set " + line, version) + "\n";
    return out;
}

namespace {

// The event of one line's text, or nothing when the text is no event.
std::optional<JournalEvent> readEvent(std::string_view line) {
    // Notes are taken before tokenizing because their text is free and may hold quotes or several
    // blanks in a row, which must come back unchanged.
    if (line.substr(0, 5) == "note ") {
        std::string_view text = line.substr(5);
        if (!isPlainText(text)) return std::nullopt;
        return JournalEvent::of(EventKind::Note, std::string(text));
    }
    auto tokens = journal::tokenize(line);
    if (!tokens || tokens->empty() || (*tokens)[0].quoted) return std::nullopt;
    const auto& t = *tokens;
    const std::string& word = t[0].text;
    std::optional<JournalEvent> e;
    if (word == "key" && t.size() == 3 && !t[1].quoted) {
        auto at = journal::parseInteger(t[1].text);
        KeyText key;
        if (t[2].quoted) {
            // A quoted key is taken as it is here; whether it is a key at all is settled below,
            // when eventText encodes it.
            key = t[2].text;
        } else if (auto extended = decodeKey(t[2].text)) {
            key = *extended;
        } else {
            return std::nullopt;
        }
        if (at) e = JournalEvent::keyAt(Hundredths{*at}, key);
    } else if (word == "save" && t.size() >= 2 && t.size() <= 3 && t[1].text == "ok" &&
               !t[1].quoted && (t.size() == 2 || (t[2].quoted && isSavedPath(t[2].text)))) {
        e = JournalEvent::of(EventKind::SaveOk, t.size() == 3 ? t[2].text : std::string());
    } else if (word == "save" && t.size() == 3 && t[1].text == "failed" && t[2].quoted) {
        e = JournalEvent::of(EventKind::SaveFailed, t[2].text);
    } else if (word == "next" && t.size() == 2 && !t[1].quoted) {
        e = JournalEvent::of(EventKind::Next, t[1].text);
    } else if (t.size() == 1 && word == "resume") {
        e = JournalEvent::of(EventKind::Resume);
    } else if (t.size() == 1 && word == "end") {
        e = JournalEvent::of(EventKind::End);
    } else if (t.size() == 1 && word == "closed") {
        e = JournalEvent::of(EventKind::Closed);
    } else if (word == "keyset" && t.size() == 2 && !t[1].quoted) {
        e = JournalEvent::of(EventKind::Keyset, t[1].text);
    }
    // One spelling for each event: what the writer makes of it must be the line itself.
    if (!e) return std::nullopt;
    // This one comparison covers what the branches above leave unchecked: the range of a reading,
    // the form of a session id or keyset number, extra blanks. "key 0100 F9", for one, is refused
    // because the writer would put "key 100 F9".
    auto written = eventText(*e);
    if (!written || *written != line) return std::nullopt;
    return e;
}

// The value after "NAME " on a header line, or nothing.
std::optional<std::string_view> headerValue(std::string_view line, std::string_view name) {
    // The value must have at least one byte, and a blank must follow the name directly, so "set"
    // does not match a line starting with "settings".
    if (line.size() <= name.size() + 1 || line.substr(0, name.size()) != name ||
        line[name.size()] != ' ') {
        return std::nullopt;
    }
    return line.substr(name.size() + 1);
}

JournalRead failure(std::string error) { return {std::nullopt, std::move(error)}; }
std::string lineError(std::size_t number, std::string_view what) {
    return "line " + std::to_string(number) + " " + std::string(what);
}

}  // namespace

namespace {

// The summary's text: with the length from the first checked version on.
std::optional<std::string> summaryText(const JournalSummary& summary, int version) {
    // Both writing and reading pass through these checks: start and last must be in order and
    // within the latest reading, and a checked version needs a length no greater than the largest
    // journal.
    if (!isFormatName(summary.format) || summary.start < Hundredths{} ||
        summary.last < summary.start || summary.last > snapshot_limits::kLatestReading ||
        (checked(version) && (!summary.length || *summary.length > kLongestJournal))) {
        return std::nullopt;
    }
    std::string line = "summary " + summary.format + " " + std::to_string(summary.start.count()) +
                       " " + std::to_string(summary.last.count());
    if (checked(version)) line += " " + std::to_string(*summary.length);
    for (const JournalSummary::Kart& k : summary.karts) {
        if (k.name.size() > kLongestText || k.name.find('\0') != std::string::npos || k.laps < 0)
            return std::nullopt;
        line += " " + journal::quote(k.name) + " " + std::to_string(k.laps);
    }
    return line;
}

std::optional<JournalSummary> readSummaryText(std::string_view line, int version) {
    if (!line.starts_with("summary ")) return std::nullopt;
    auto tokens = journal::tokenize(line);
    // With a checksum version the words are "summary", format, start, last and length. The line
    // `summary pract 3601100 3740000 2210 "Car 1" 20` has 7 tokens, and 7 - 5 = 2 makes one kart.
    // An odd remainder means a name without laps.
    const std::size_t fixed = checked(version) ? 5 : 4;  // the words before the karts
    if (!tokens || tokens->size() < fixed || (tokens->size() - fixed) % 2 != 0) return std::nullopt;
    const auto& t = *tokens;
    JournalSummary summary;
    summary.format = t[1].text;
    auto start = journal::parseInteger(t[2].text);
    auto last = journal::parseInteger(t[3].text);
    if (t[1].quoted || t[2].quoted || t[3].quoted || !start || !last) return std::nullopt;
    summary.start = Hundredths{*start};
    summary.last = Hundredths{*last};
    if (checked(version)) {
        auto length = journal::parseInteger(t[4].text);
        // A negative number must go before the cast, which would turn it into a huge unsigned
        // length.
        if (t[4].quoted || !length || *length < 0) return std::nullopt;
        summary.length = static_cast<std::size_t>(*length);
    }
    for (std::size_t i = fixed; i < t.size(); i += 2) {
        auto laps = journal::parseInteger(t[i + 1].text);
        // The upper bound keeps the lap count within an int for the cast below. A negative count
        // is refused by summaryText further down.
        if (!t[i].quoted || t[i + 1].quoted || !laps || *laps > 1000000) return std::nullopt;
        summary.karts.push_back({t[i].text, static_cast<int>(*laps)});
    }
    // One spelling: what the writer makes of it must be the line itself.
    auto written = summaryText(summary, version);
    if (!written || *written != line) return std::nullopt;
    return summary;
}

}  // namespace

std::optional<std::string> formatSummary(const JournalSummary& summary, int version) {
    auto text = summaryText(summary, version);
    if (!text) return std::nullopt;
    return lineOf(*text, version);
}

std::optional<JournalSummary> readSummary(std::string_view line) {
    // Once the checksum matches, the line is judged by the current version alone; it is not tried
    // again as version 1 if it is no summary.
    if (auto text = checkedText(line)) return readSummaryText(*text, kJournalVersion);
    return readSummaryText(line, 1);
}

JournalClose readTail(std::string_view lastLine) {
    JournalClose tail;
    // A line with its checksum is one of this version's; one without, of version 1.
    const std::optional<std::string_view> text = checkedText(lastLine);
    // A line with a wrong checksum is read here whole, checksum included. No finishing line or
    // summary is spelled that way, so it leaves the ending at Open and the journal has to be read
    // in full.
    const std::string_view body = text.value_or(lastLine);
    if (auto summary = readSummaryText(body, text ? kJournalVersion : 1)) {
        tail.ending = JournalEnding::Summary;
        tail.summary = std::move(summary);
    } else if (auto event = readEvent(body); event && event->finishes()) {
        tail.ending =
            event->kind == EventKind::Next ? JournalEnding::Next : JournalEnding::Finished;
        // Only a next event carries text here; for end and closed this stays empty.
        tail.next = event->text;
    }
    return tail;
}

std::size_t endBeforeKey(const ParsedJournal& journal, std::size_t keys) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < journal.events.size(); ++i) {
        // `seen` counts key events only, as the left side of the || skips the others before it is
        // raised. With `keys` = 2 the first two keys pass (0 and 1 are below 2) and the third one
        // stops the loop.
        if (journal.events[i].kind != EventKind::Key || seen++ < keys) continue;
        // The header is written out again to get its size. That matches the file because
        // parseJournal accepts only a header equal to formatHeader's output.
        return i == 0 ? formatHeader(journal.header).size() : journal.eventEnds[i - 1];
    }
    return journal.validBytes;
}

JournalRead parseJournal(std::string_view content) {
    if (content.empty()) return failure("the journal is empty");
    if (content.size() > kLongestJournal) return failure("the journal is larger than 64 MiB");

    ParsedJournal j;
    // The complete lines; a last line without its line end is the torn tail.
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) {
            j.tornTail = true;
            break;
        }
        lines.push_back(content.substr(pos, end - pos));
        pos = end + 1;
    }
    // `pos` now stands after the last line end: for "a\nbc" it is 2, with one line collected and
    // "bc" as the torn tail.
    j.completeBytes = pos;

    // The version line comes first, torn or not, so that a newer journal is named as such.
    std::string_view first = content.substr(0, std::min(content.find('\n'), content.size()));
    auto version = headerValue(first, kJournalMagic);
    if (!version) return failure("this is not a session journal");
    auto number = journal::parseInteger(*version);
    if (!number || *number < 1) return failure("this is not a session journal");
    // This comes before any checksum or header check, as a newer format may differ in all of those
    // and would otherwise be reported as damage.
    if (*number > kJournalVersion) {
        return failure("the journal was written by a newer version (format " +
                       std::to_string(*number) + ")");
    }

    const int versionNumber = static_cast<int>(*number);
    j.header.version = versionNumber;

    // Each line's text: of a checked version without its checksum, and nothing for a line
    // whose checksum does not match.
    std::vector<std::optional<std::string_view>> texts;
    texts.reserve(lines.size());
    // The version line goes in unchecked in every version. The entries are views into `content`,
    // and texts[i] belongs to lines[i].
    texts.emplace_back(lines.empty() ? first : lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        texts.push_back(checked(versionNumber) ? checkedText(lines[i])
                                               : std::optional<std::string_view>(lines[i]));
    }
    const char* const mismatch = "does not match its checksum";

    const char* const ended = "the journal ends inside its header";
    auto tooLong = [&](std::size_t i) { return lines[i].size() > kLongestLine; };
    for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 4); ++i) {
        if (tooLong(i)) return failure(lineError(i + 1, "is too long"));
        if (!texts[i]) return failure(lineError(i + 1, mismatch));
    }
    if (lines.size() < 4) return failure(ended);
    auto origin = headerValue(*texts[1], "origin");
    if (!origin || !parseDate(*origin)) return failure(lineError(2, "is no origin date"));
    j.header.origin = *parseDate(*origin);
    auto format = headerValue(*texts[2], "format");
    if (!format || !isFormatName(*format))
        return failure(lineError(3, "is no format (race, pract or split)"));
    j.header.format = std::string(*format);
    auto start = headerValue(*texts[3], "start");
    auto startReading = start ? journal::parseInteger(*start) : std::nullopt;
    if (!startReading || *startReading < 0 ||
        Hundredths{*startReading} > snapshot_limits::kLatestReading) {
        return failure(lineError(4, "is no start reading within 400 days"));
    }
    j.header.start = Hundredths{*startReading};

    std::size_t next = 4;
    std::vector<std::string_view> settings;
    for (; next < lines.size(); ++next) {
        if (tooLong(next)) return failure(lineError(next + 1, "is too long"));
        // A damaged line that was a setting spoils the header; any other ends the settings.
        if (!texts[next]) {
            // Going on without a damaged setting would give the session a wrong or incomplete
            // snapshot. Any other damaged line is left for the event loop, which ends the valid
            // part there.
            if (lines[next].starts_with("set ")) return failure(lineError(next + 1, mismatch));
            break;
        }
        auto setting = headerValue(*texts[next], "set");
        // The first line that is no setting is where the events begin; `next` keeps its index for
        // the event loop.
        if (!setting) break;
        settings.push_back(*setting);
    }
    Result<StateSnapshot> snapshot = readSnapshotLines(settings);
    if (!snapshot) {
        const std::string why = snapshot.error().text();
        // If the lines ran out while settings were being read, the likely reason for a bad
        // snapshot is that some are missing, so the error says that the header was cut short.
        if (next == lines.size()) return failure(std::string(ended) + " (" + why + ")");
        return failure("the settings do not read: " + why);
    }
    j.header.snapshot = *snapshot;
    std::string header = formatHeader(j.header);
    // Refuses a header that can be understood but is spelled differently, for instance with its
    // settings in another order. Equality also makes header.size() the true offset of the first
    // event, on which `at`, validBytes and endBeforeKey depend.
    if (content.substr(0, header.size()) != header) {
        return failure("the header is not written as this version writes it");
    }

    // The events: the first line that does not read ends the valid beginning.
    j.lastReading = j.header.start;
    j.validBytes = header.size();
    // The offset at which the current line begins. It moves only when a line is accepted, together
    // with validBytes.
    std::size_t at = header.size();
    auto leaveOut = [&](std::size_t i, std::string_view why) {
        j.leftOutLines = lines.size() - i;
        j.damagedLine = i + 1;
        j.damage = lineError(i + 1, why);
    };
    for (; next < lines.size(); ++next) {
        // The added 1 is the line feed, which the views in `lines` do not include.
        const std::size_t lineEnd = at + lines[next].size() + 1;
        if (tooLong(next)) {
            leaveOut(next, "is too long");
            break;
        }
        if (!texts[next]) {
            leaveOut(next, mismatch);
            break;
        }
        const std::string_view text = *texts[next];
        if (j.finished) {
            // Only the summary may follow the line that finished it, and it must tell the truth.
            auto summary = !j.summary ? readSummaryText(text, versionNumber) : std::nullopt;
            if (!summary || summary->format != j.header.format ||
                summary->start != j.header.start || summary->last != j.lastReading) {
                leaveOut(next, "follows the end of the session");
                break;
            }
            // `at` is still the start of the summary line, so it equals the bytes before it: after
            // 2210 bytes the line must say 2210. A version 1 summary has no length and skips this
            // test.
            if (summary->length && *summary->length != at) {
                leaveOut(next, "sums up " + std::to_string(*summary->length) +
                                   " bytes where the journal before it has " + std::to_string(at));
                break;
            }
            j.summary = std::move(summary);
            j.validBytes = at = lineEnd;
            // The summary is not an event, so it enters neither `events` nor `eventEnds`, and
            // those two keep the same length.
            continue;
        }
        auto event = readEvent(text);
        if (!event) {
            leaveOut(next, "is no event this version knows");
            break;
        }
        if (event->kind == EventKind::Key) {
            // Equal readings are allowed, as two keys may fall in the same hundredth; only a
            // smaller one ends the valid part.
            if (event->at < j.lastReading) {
                leaveOut(next, "goes back in time");
                break;
            }
            j.lastReading = event->at;
        }
        // Must be read before the event is moved into the list on the next line.
        j.finished = event->finishes();
        j.events.push_back(std::move(*event));
        j.validBytes = at = lineEnd;
        // One entry for each event, in the same order, so eventEnds[i] is where event i ends;
        // endBeforeKey uses it to find the place before a key.
        j.eventEnds.push_back(at);
    }
    // A journal comes back with an empty error even when lines were left out, so callers have to
    // look at damaged() and tornTail to learn of it.
    return {std::move(j), {}};
}

}  // namespace tvx
