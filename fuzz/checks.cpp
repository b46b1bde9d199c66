#include "fuzz/checks.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <deque>
#include <vector>

#include "fuzz/parsers.h"
#include "replay/session_formats.h"

namespace tvx::fuzz {

namespace {

// The storage knows the formats' names before the first input, as in the program.
const bool kFormatsTold = (useSessionFormats(), true);

using Problem = std::optional<std::string>;

// A header as the program writes it, for the input read as event lines.
constexpr std::string_view kHeader =
    "torvanex-journal 1\n"
    "origin 2026-12-25\n"
    "format race\n"
    "start 6012220\n"
    "set units -1\n"
    "set race-minutes 45\n"
    "set race-seconds 270000\n"
    "set track-length 0\n"
    "set mode \"\"\n"
    "set clock-running 0\n"
    "set car-names \"\" \"\" \"\" \"\" \"\"\n"
    "set intervals 0\n"
    "set split-lines 0 0 0\n"
    "set lap-start 0 0 0 0 0\n"
    "set interval-count 0 0 0 0 0\n"
    "set max-laps-practice 0\n"
    "set max-laps-split 0\n"
    "set green-flag 0\n"
    "set race-end 0\n";

std::string shown(std::string_view bytes) { return journal::quote(bytes.substr(0, 80)); }

// A key the program can hold: an extended key (0 and a scan code) or one well-formed character.
bool isKey(const KeyText& key) {
    if (key.size() == 2 && key[0] == '\0') return key[1] != '\0';
    return characterOfKey(key).has_value();
}

// What a journal the reader took must be: the writer's own text, up to its last line end.
Problem checkRead(std::string_view content, const ParsedJournal& j) {
    if (j.completeBytes > content.size()) return "more complete bytes than content";
    if (j.tornTail != (j.completeBytes < content.size())) return "torn tail misreported";
    if (j.completeBytes > 0 && content[j.completeBytes - 1] != '\n')
        return "the complete content does not end in a line end";
    if (Status valid = checkSnapshot(j.header.snapshot); !valid)
        return "a snapshot read is not valid: " + valid.error().text();
    SessionState state;
    if (Status restored = restoreSnapshot(j.header.snapshot, state); !restored)
        return "a snapshot read does not restore: " + restored.error().text();

    std::string rebuilt = formatHeader(j.header);
    Hundredths last = j.header.start;
    for (std::size_t i = 0; i < j.events.size(); ++i) {
        const JournalEvent& e = j.events[i];
        if (e.finishes() && i + 1 != j.events.size()) return "an event follows the end";
        if (e.kind == EventKind::Key) {
            if (!isKey(e.key)) return "event " + std::to_string(i) + " holds no key";
            if (e.at < last) return "a key reading goes back in time";
            last = e.at;
        }
        auto line = formatEvent(e, j.header.version);
        if (!line) return "event " + std::to_string(i) + " read does not write";
        rebuilt += *line + '\n';
    }
    if (j.lastReading != last) return "the last reading is not the last key's";
    if (j.finished != (!j.events.empty() && j.events.back().finishes()))
        return "finished misreported";
    if (j.summary) {
        auto line = formatSummary(*j.summary, j.header.version);
        if (!line) return "the summary read does not write";
        rebuilt += *line + '\n';
    }
    // The valid beginning is the writer's own text; what follows it is counted as left out.
    if (j.validBytes > j.completeBytes) return "more valid bytes than complete ones";
    if (j.damaged() != (j.validBytes < j.completeBytes)) return "damage misreported";
    if (rebuilt != content.substr(0, j.validBytes))
        return "what was read writes as other text: " + shown(rebuilt);

    JournalRead again = parseJournal(rebuilt);
    if (!again.journal) return "the rewritten journal does not read: " + again.error;
    if (again.journal->header.snapshot != j.header.snapshot ||
        again.journal->header.format != j.header.format || again.journal->events != j.events ||
        again.journal->tornTail)
        return "the rewritten journal reads otherwise";

    // A crash may cut the file anywhere after its header: what is left reads, as the events
    // before the cut.
    std::size_t headerBytes = formatHeader(j.header).size();
    for (std::size_t cut : {headerBytes + (content.size() - headerBytes) / 2, content.size() - 1}) {
        if (cut < headerBytes || cut >= content.size()) continue;
        JournalRead torn = parseJournal(content.substr(0, cut));
        if (!torn.journal) return "cut at byte " + std::to_string(cut) + ", it does not read";
        const auto& events = torn.journal->events;
        if (events.size() > j.events.size() ||
            !std::equal(events.begin(), events.end(), j.events.begin()))
            return "cut at byte " + std::to_string(cut) + ", it reads other events";
    }
    return std::nullopt;
}

Problem checkWholeJournal(std::string_view content) {
    JournalRead read = parseJournal(content);
    if (!read.journal) {
        if (read.error.empty()) return "refused without a reason";
        if (read.error.find('\n') != std::string::npos) return "a reason of more than one line";
        return std::nullopt;
    }
    if (!read.error.empty()) return "a journal read with a reason";
    return checkRead(content, *read.journal);
}

// Quoting: any text without NUL quotes to one token that decodes to it; any line that
// tokenizes writes back, token by token, to a line with the same tokens.
Problem checkTextPieces(std::string_view input) {
    if (input.find('\0') == std::string_view::npos) {
        std::string quoted = journal::quote(input);
        if (!journal::isUtf8(quoted)) return "quoted text is no UTF-8";
        auto tokens = journal::tokenize(quoted);
        if (!tokens || tokens->size() != 1 || !(*tokens)[0].quoted || (*tokens)[0].text != input)
            return "quoted text does not read back: " + shown(quoted);
    }
    if (auto tokens = journal::tokenize(input)) {
        std::string line;
        for (const journal::Token& t : *tokens) {
            if (!line.empty()) line += ' ';
            line += t.quoted ? journal::quote(t.text) : t.text;
        }
        auto again = journal::tokenize(line);
        if (!again || again->size() != tokens->size()) return "tokens do not write back";
        for (std::size_t i = 0; i < tokens->size(); ++i) {
            if ((*again)[i].text != (*tokens)[i].text || (*again)[i].quoted != (*tokens)[i].quoted)
                return "token " + std::to_string(i) + " does not write back";
        }
    }
    if (auto x = journal::parseDouble(input)) {
        auto back = journal::parseDouble(journal::doubleText(*x));
        if (!back || *back != *x) return "a number does not write back";
    }
    return std::nullopt;
}

// The key, written as a journal line after a valid header, reads back as itself.
Problem checkKeyLine(const KeyText& key, const std::string& name) {
    std::string content = std::string(kHeader) + "key 6012220 " + name + "\n";
    JournalRead read = parseJournal(content);
    if (!read.journal || read.journal->events.size() != 1 || read.journal->events[0].key != key)
        return "the key " + shown(key) + " does not read back from its journal line";
    return std::nullopt;
}

// Sets LC_CTYPE for one check, as the program runs in a UTF-8 locale.
class Utf8Ctype {
public:
    Utf8Ctype() {
        if (const char* old = std::setlocale(LC_CTYPE, nullptr)) old_ = old;
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    ~Utf8Ctype() { std::setlocale(LC_CTYPE, old_.c_str()); }
    Utf8Ctype(const Utf8Ctype&) = delete;
    Utf8Ctype& operator=(const Utf8Ctype&) = delete;

private:
    std::string old_ = "C";
};

// Key codes in the range curses uses, a few left unknown between them.
CursesKeyCodes cursesCodes() {
    CursesKeyCodes c;
    c.f0 = 264;
    c.enter = 343, c.backspace = 263, c.backTab = 353;
    c.up = 259, c.down = 258, c.left = 260, c.right = 261;
    c.home = 262, c.end = 360, c.pageUp = 339, c.pageDown = 338, c.insert = 331, c.del = 330;
    c.keypadHome = 348, c.keypadPageUp = 349, c.keypadCentre = 350, c.keypadEnd = 351;
    c.keypadPageDown = 352;
    return c;
}

constexpr unsigned char kKeyCodeMark = 0xff, kPauseMark = 0xfe;
constexpr int kFirstKeyCode = 257;

struct CursesKeys {
    std::deque<KeyText> keys;
    std::string error;  // a broken rule, when not empty
    explicit operator bool() const { return error.empty(); }
};

// The keys of what curses reads, as the terminal turns them out: key codes straight in, bytes
// gathered into characters first, and a pause ends a character cut short or a held-back
// Escape; the input ends with a pause. `typedAfter`, when not 0, is one more byte after a pause.
CursesKeys cursesKeysOf(std::string_view input, char typedAfter = 0) {
    static const CursesKeyCodes codes = cursesCodes();
    CursesKeyDecoder decoder(codes);
    ByteCharacters characters;
    CursesKeys out;
    auto pause = [&] {
        if (characters.midCharacter()) characters.clear();
        if (decoder.midSequence()) decoder.flush(out.keys);
        if (decoder.midSequence()) out.error = "a pause leaves a sequence open";
    };
    auto type = [&](unsigned char byte) {
        if (auto c = characters.feed(byte)) decoder.feed(false, static_cast<int>(*c), out.keys);
    };
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto byte = static_cast<unsigned char>(input[i]);
        if (byte == kKeyCodeMark && i + 1 < input.size()) {
            characters.clear();
            decoder.feed(true, kFirstKeyCode + static_cast<unsigned char>(input[++i]), out.keys);
        } else if (byte == kPauseMark) {
            pause();
        } else {
            type(byte);
        }
    }
    if (typedAfter != 0) {
        pause();
        type(static_cast<unsigned char>(typedAfter));
    }
    characters.clear();
    decoder.flush(out.keys);
    if (decoder.midSequence()) out.error = "flush leaves a sequence open";
    return out;
}

}  // namespace

std::optional<std::string> checkJournal(std::string_view input) {
    if (auto problem = checkWholeJournal(input)) return "as a journal: " + *problem;
    if (auto problem = checkWholeJournal(std::string(kHeader) + std::string(input)))
        return "as events: " + *problem;
    return checkTextPieces(input);
}

std::optional<std::string> checkKeyName(std::string_view input) {
    if (auto key = decodeKey(input)) {
        if (!isKey(*key)) return "the name " + shown(input) + " reads as no key";
        if (encodeKey(*key) != std::string(input))
            return "the name " + shown(input) + " is no spelling";
        if (auto problem = checkKeyLine(*key, std::string(input))) return problem;
    }
    KeyText raw(input);
    if (auto name = encodeKey(raw)) {
        if (!isKey(raw)) return "no key " + shown(raw) + " has the name " + shown(*name);
        if (decodeKey(*name) != raw) return "the name " + shown(*name) + " does not read back";
        if (auto problem = checkKeyLine(raw, *name)) return problem;
    } else if (isKey(raw)) {
        return "the key " + shown(raw) + " has no name";
    }
    return std::nullopt;
}

std::optional<std::string> checkCursesInput(std::string_view input) {
    Utf8Ctype utf8;
    auto keys = cursesKeysOf(input);
    if (!keys) return keys.error;
    // One input completes at most two keys: Alt with Escape, then the input on its own.
    if (keys.keys.size() > 2 * input.size()) return "more keys than inputs can make";
    for (const KeyText& key : keys.keys) {
        if (!isKey(key)) return "the decoder gave no key: " + shown(key);
        auto name = encodeKey(key);
        if (!name || decodeKey(*name) != key)
            return "the key " + shown(key) + " cannot be journaled";
    }
    // A pause leaves nothing behind: a key typed after it is that key alone.
    auto more = cursesKeysOf(input, 'q');
    if (!more) return more.error;
    keys.keys.push_back("q");
    if (more.keys != keys.keys) return "a key after a pause is not read as itself";
    return std::nullopt;
}

}  // namespace tvx::fuzz
