#include "store/journal_format.h"

#include <gtest/gtest.h>

#include <random>

#include "store/journal_fixtures.h"
#include "support/hundredths.h"

namespace tvx::test {
namespace {

using keys::F;

// There are three spellings: F1 to F10 by name, other extended keys by their scan code, and the
// rest as one character in quotes. Control characters, the quote and the backslash are escaped
// inside the quotes, while characters beyond ASCII stay as their UTF-8 bytes.
TEST(KeyEncoding, EveryKindOfKeyHasOneSpellingThatReadsBack) {
    const struct {
        KeyText key;
        std::string text;
    } cases[] = {
        {F(1), "F1"},
        {F(10), "F10"},
        {keys::extended(keys::kScanUp), "scan72"},
        {keys::extended(keys::kScanDelete), "scan83"},
        {keys::extended(58), "scan58"},  // just below F1
        {keys::extended(69), "scan69"},  // just above F10
        {keys::extended(255), "scan255"},
        {"1", "\"1\""},
        {" ", "\" \""},
        {"\"", "\"\\\"\""},
        {"\\", "\"\\\\\""},
        {keys::enter(), "\"\\r\""},
        {keys::escape(), "\"\\e\""},
        {keys::backspace(), "\"\\b\""},
        {"\t", "\"\\t\""},
        {"\n", "\"\\n\""},
        {"\x03", "\"\\x03\""},  // Ctrl+C
        {"\x7f", "\"\\x7F\""},
        {"\xc3\xa9", "\"\xc3\xa9\""},                  // é
        {"\xe2\x82\xac", "\"\xe2\x82\xac\""},          // €
        {"\xf0\x9f\x8f\x81", "\"\xf0\x9f\x8f\x81\""},  // a four-byte character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encodeKey(c.key), c.text);
        EXPECT_EQ(decodeKey(c.text), c.key);
    }
}

TEST(KeyEncoding, TextsThatAreNoKeyAreRefused) {
    // A key is one whole character. An empty text, a NUL, two characters, and a UTF-8 sequence
    // that is cut short or invalid have no spelling; the last one here would be U+D800.
    for (const KeyText& notAKey :
         {KeyText(), KeyText(1, '\0'), keys::extended(0), KeyText("ab"), KeyText("\xff"),
          KeyText("\xc3"), KeyText("\xc3\xa9x"), KeyText("\xed\xa0\x80")}) {  // a surrogate
        EXPECT_EQ(encodeKey(notAKey), std::nullopt) << testing::PrintToString(notAKey);
    }
    // Several of these name a real key in a second way: scan59 and scan68 are F1 and F10, scan072
    // has a leading zero, \x0D is written \r, and \x41 is a plain A. Reading them would break the
    // rule of one spelling, and a journal written again would differ from the one read.
    for (const char* text :
         {"F0",        "F11",     "F01",  "f1",      "F",         "scan59",    "scan68", "scan0",
          "scan256",   "scan072", "scan", "scan-5",  "\"\\x0D\"", "\"\\x41\"", "\"ab\"", "\"\"",
          "\"\\x00\"", "1",       "\"1",  "\"\\q\"", "\"\\x4\"",  "\"\xff\"",  "\"1\" "}) {
        EXPECT_EQ(decodeKey(text), std::nullopt) << text;
    }
}

TEST(SessionIds, DateTimeAndSameSecondNumber) {
    // The number at the end tells sessions begun in the same second apart. 2024 is a leap year, so
    // its 29 February is a date.
    for (const char* id : {"2026-12-23_14-30-15", "2026-12-23_14-30-15-2", "2024-02-29_00-00-00",
                           "2026-12-23_23-59-59-999999"}) {
        EXPECT_TRUE(isSessionId(id)) << id;
    }
    // The numbering starts at 2, so -1 is refused, as are a leading zero and a seventh digit. The
    // date is checked against the calendar (2025 has no 29 February), and the id must match to its
    // end, which rules out the trailing "/x".
    for (const char* id :
         {"", "2026-12-23", "2026-12-23_14-30-1", "2026-12-23_24-00-00", "2026-12-23_14-60-00",
          "2025-02-29_00-00-00", "2026-13-01_00-00-00", "2026-12-23_14-30-15-1",
          "2026-12-23_14-30-15-02", "2026-12-23_14-30-15-", "2026-12-23_14-30-15-1000000",
          "2026-12-23T14-30-15", "../../etc/passwd", "2026-12-23_14-30-15/x"}) {
        EXPECT_FALSE(isSessionId(id)) << id;
    }
}

// The journal text of a header followed by `lines`, each with its checksum and line end.
std::string withLines(const std::vector<std::string>& lines) {
    std::string text = formatHeader(raceHeader());
    for (const auto& l : lines) text += checkedLine(l) + "\n";
    return text;
}

// The same in a journal of version 1, whose lines have no checksum.
std::string withOlderLines(const std::vector<std::string>& lines) {
    JournalHeader header = raceHeader();
    // The version has to be set before the header is formatted, because the parser learns from the
    // header whether the lines after it carry checksums.
    header.version = 1;
    std::string text = formatHeader(header);
    for (const auto& l : lines) text += l + "\n";
    return text;
}

TEST(LineChecksums, EachLineEndsInTheCrcOfItsTextAndOnlyThatReadsBack) {
    // The CRC-32 of no bytes is 0. The text is followed by a space, a # and eight lowercase hex
    // digits.
    EXPECT_EQ(checkedLine(""), " #00000000");
    EXPECT_EQ(checkedLine("123456789"), "123456789 #cbf43926");  // CRC-32's check value
    EXPECT_EQ(checkedLine("key 5221500 F9"), "key 5221500 F9 #bdca3b60");
    EXPECT_EQ(checkedText("key 5221500 F9 #bdca3b60"), "key 5221500 F9");
    // One checksum is taken off, the last. A text that itself ends like a checksum comes back
    // whole.
    EXPECT_EQ(checkedText(checkedLine("note a #12345678")), "note a #12345678");
    // The digits must be lowercase and exactly eight, with one space before the #. With two spaces
    // the first would belong to the text, and the checksum of "key 5221500 F9 " is another one.
    for (const char* line :
         {"key 5221500 F9", "key 5221500 F9 #BDCA3B60", "key 5221500 F9 #bdca3b6",
          "key 5221500 F9 #bdca3b600", "key 5221500 F9  #bdca3b60", "key 5221500 F9#bdca3b60",
          "key 5221500 F8 #bdca3b60", "#bdca3b60", ""}) {
        EXPECT_EQ(checkedText(line), std::nullopt) << line;
    }
}

TEST(JournalLines, EachEventLineReadsAsItsEvent) {
    // A path or a failure reason is quoted and escaped, while a note runs unquoted to the end of
    // its line, so its quotes and backslashes stand as they are. "save ok" may come without a
    // path, but a failed save has its reason even when that is empty.
    const struct {
        std::string line;
        JournalEvent event;
    } cases[] = {
        {"key 5221500 F9", JournalEvent::keyAt(5221500_h, F(9))},
        {"key 5221510 \"1\"", JournalEvent::keyAt(5221510_h, "1")},
        {"key 5221510 \"\\e\"", JournalEvent::keyAt(5221510_h, keys::escape())},
        {"key 5221400 scan80", JournalEvent::keyAt(5221400_h, keys::extended(keys::kScanDown))},
        {"save ok", JournalEvent::of(EventKind::SaveOk)},  // as 1.1.0 wrote it
        {"save ok \"/home/op/r\u00e4ce \\\"1\\\".txt\"",
         JournalEvent::of(EventKind::SaveOk, "/home/op/r\u00e4ce \"1\".txt")},
        {"save failed \"No space left on device\"",
         JournalEvent::of(EventKind::SaveFailed, "No space left on device")},
        {"save failed \"\"", JournalEvent::of(EventKind::SaveFailed, "")},
        {"note session-length 60", JournalEvent::of(EventKind::Note, "session-length 60")},
        {"note a \"quoted\" \\ word", JournalEvent::of(EventKind::Note, "a \"quoted\" \\ word")},
        {"resume", JournalEvent::of(EventKind::Resume)},
        {"next 2026-12-23_15-00-00-2", JournalEvent::of(EventKind::Next, "2026-12-23_15-00-00-2")},
        {"end", JournalEvent::of(EventKind::End)},
        {"closed", JournalEvent::of(EventKind::Closed)},
        {"keyset 2", JournalEvent::of(EventKind::Keyset, "2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(formatEvent(c.event), checkedLine(c.line));
        EXPECT_EQ(formatEvent(c.event, 1), c.line);
        // The same line must give the same event in both versions; they differ here in the
        // checksum alone.
        for (const std::string& text : {withLines({c.line}), withOlderLines({c.line})}) {
            JournalRead read = parseJournal(text);
            ASSERT_TRUE(read.journal) << read.error;
            ASSERT_EQ(read.journal->events.size(), 1u);
            EXPECT_EQ(read.journal->events[0], c.event);
            // Whether the session counts as finished follows from the event itself: true for end,
            // closed and next, false for a key or a note.
            EXPECT_EQ(read.journal->finished, c.event.finishes());
            EXPECT_FALSE(read.journal->damaged());
        }
    }
}

TEST(JournalLines, ALineWithoutItsChecksumOrWithAnotherEndsTheValidBeginning) {
    const std::string good = withLines({"key 5221400 F9"});
    // In turn: no checksum, a space after it, the checksum of the F2 line behind the text of the
    // F1 line, and a checksum of zeros. The replace swaps exactly the 14 characters of the text
    // and leaves the checksum alone.
    for (const std::string& line :
         {std::string("key 5221500 F1"), checkedLine("key 5221500 F1") + " ",
          checkedLine("key 5221500 F2").replace(0, 14, "key 5221500 F1"),
          "key 5221500 F1 #" + std::string(8, '0')}) {
        SCOPED_TRACE(line);
        JournalRead read = parseJournal(good + line + "\n" + checkedLine("key 5221600 F1") + "\n");
        ASSERT_TRUE(read.journal) << read.error;
        EXPECT_EQ(read.journal->events, std::vector{JournalEvent::keyAt(5221400_h, F(9))});
        // The line after the bad one has a right checksum but is left out as well, since a journal
        // is kept only up to its first bad line.
        EXPECT_EQ(read.journal->leftOutLines, 2u);
        EXPECT_EQ(read.journal->damage, "line 21 does not match its checksum");
    }
    // A checked line in a journal of version 1 is no event of it.
    JournalRead older = parseJournal(withOlderLines({checkedLine("key 5221500 F1")}));
    ASSERT_TRUE(older.journal);
    EXPECT_EQ(older.journal->leftOutLines, 1u);
}

TEST(JournalLines, AMalformedOrUnknownLineEndsTheValidBeginning) {
    for (const char* line : {"key 5221500  F9",
                             "key 5221500 F9 ",
                             " key 5221500 F9",
                             "key 5221500",
                             "key F9",
                             "key -1 F1",
                             "key 05221500 F1",
                             "key 3456000001 F1",
                             "key 5221500 F11",
                             "key 5221500 \"ab\"",
                             "key 5221500 \"\t\"",
                             "key 5221500 \"1\"x",
                             "KEY 5221500 F1",
                             "save",
                             "save maybe",
                             "save failed reason",
                             "save ok now",
                             "save ok \"\"",
                             "save ok \"/a\" \"/b\"",
                             "note",
                             "note ",
                             "note tab\there",
                             "next tomorrow",
                             "next 2026-12-23_24-00-00",
                             "end now",
                             "resume 1",
                             "keyset",
                             "keyset 0",
                             "keyset 02",
                             "keyset two",
                             "keyset \"2\"",
                             "keyset 2 3",
                             "keyset 1000",
                             "lap 5221500 F1",
                             "",
                             "key 5221500 F1\r",
                             "set units 1"}) {
        SCOPED_TRACE(line);
        // withLines gives the bad line a right checksum, so it is the wording that gets refused
        // here. The good line before it must be kept, and the good line after it is left out with
        // it.
        JournalRead read = parseJournal(withLines({"key 5221400 F9", line, "key 5221600 F1"}));
        ASSERT_TRUE(read.journal) << read.error;
        EXPECT_EQ(read.journal->events, std::vector{JournalEvent::keyAt(5221400_h, F(9))});
        EXPECT_EQ(read.journal->leftOutLines, 2u);
        EXPECT_NE(read.journal->damage.find("line 21"), std::string::npos);
    }
}

TEST(JournalLines, ReadingsMayNotGoBackNorPrecedeTheStart) {
    EXPECT_TRUE(
        parseJournal(withLines({"key 5221400 F9", "key 5221400 F1", "key 5221401 F1"})).journal);
    // The line that goes back is where the journal's valid beginning ends.
    const struct {
        // raceHeader starts at 5221400, so 5221399 is one hundredth too early and nothing is kept.
        // In the third case the resume line itself is kept, and the key after it is measured
        // against 5221500, the last reading before the resume.
        std::vector<std::string> lines;
        std::size_t kept;
    } cases[] = {
        {{"key 5221500 F9", "key 5221499 F1"}, 1},
        {{"key 5221399 F9"}, 0},
        // After a resume the clock still only moves on.
        {{"key 5221500 F9", "resume", "key 5221499 F7"}, 2},
    };
    for (const auto& c : cases) {
        JournalRead read = parseJournal(withLines(c.lines));
        ASSERT_TRUE(read.journal);
        EXPECT_EQ(read.journal->events.size(), c.kept);
        EXPECT_EQ(read.journal->leftOutLines, 1u);
        EXPECT_NE(read.journal->damage.find("goes back in time"), std::string::npos);
    }
}

TEST(JournalLines, OnlyATrueSummaryMayFollowTheEndOfASession) {
    for (const char* finish : {"end", "closed", "next 2026-12-23_15-00-00"}) {
        SCOPED_TRACE(finish);
        EXPECT_TRUE(parseJournal(withLines({"key 5221500 F9", finish})).journal->finished);
        // The summary says how long the journal before it is.
        const std::size_t length = withLines({"key 5221500 F9", finish}).size();
        const std::string karts = " \"Leader\" 0 \"Driver\" 0";
        const std::string summary =
            "summary race 5221400 5221500 " + std::to_string(length) + karts;
        JournalRead summed = parseJournal(withLines({"key 5221500 F9", finish, summary}));
        ASSERT_TRUE(summed.journal);
        EXPECT_FALSE(summed.journal->damaged());
        EXPECT_EQ(
            summed.journal->summary,
            (JournalSummary{"race", 5221400_h, 5221500_h, {{"Leader", 0}, {"Driver", 0}}, length}));
        // A journal of version 1 has summaries without the length.
        const std::string olderSummary = "summary race 5221400 5221500" + karts;
        // The two forms may not be mixed. A version 1 journal takes the summary without a length
        // and the current version the one with it; the two checks further down swap them and
        // expect damage.
        JournalRead older = parseJournal(withOlderLines({"key 5221500 F9", finish, olderSummary}));
        ASSERT_TRUE(older.journal);
        EXPECT_FALSE(older.journal->damaged());
        EXPECT_EQ(older.journal->summary->length, std::nullopt);
        EXPECT_TRUE(
            parseJournal(withOlderLines({"key 5221500 F9", finish, summary})).journal->damaged());
        EXPECT_TRUE(
            parseJournal(withLines({"key 5221500 F9", finish, olderSummary})).journal->damaged());
        // A journal changed after its summary was written: a line taken out, or put in.
        for (std::size_t wrong : {length - 1, length + 1}) {
            JournalRead read = parseJournal(
                withLines({"key 5221500 F9", finish,
                           "summary race 5221400 5221500 " + std::to_string(wrong) + karts}));
            ASSERT_TRUE(read.journal);
            EXPECT_EQ(read.journal->leftOutLines, 1u);
            EXPECT_EQ(read.journal->damage, "line 22 sums up " + std::to_string(wrong) +
                                                " bytes where the journal before it has " +
                                                std::to_string(length));
        }
        // After the finish a line must be a summary that agrees with the journal. Another format,
        // another last reading, another start, extra text and the older form are reported as
        // following the end, while a wrong length has its own message. The session stays finished
        // either way.
        for (const std::string& after : std::vector<std::string>{
                 "key 5221600 F1", "summary pract 5221400 5221500 " + std::to_string(length),
                 "summary race 5221400 5221600 " + std::to_string(length),
                 "summary race 5221399 5221500 " + std::to_string(length), summary + " x",
                 olderSummary}) {
            JournalRead read = parseJournal(withLines({"key 5221500 F9", finish, after}));
            ASSERT_TRUE(read.journal) << after;
            EXPECT_TRUE(read.journal->finished);
            EXPECT_EQ(read.journal->leftOutLines, 1u) << after;
            EXPECT_NE(read.journal->damage.find("follows the end"), std::string::npos);
        }
        // The first summary is accepted and its repetition is left out, so a journal has one at
        // most.
        JournalRead twice = parseJournal(withLines({"key 5221500 F9", finish, summary, summary}));
        EXPECT_EQ(twice.journal->leftOutLines, 1u);
    }
    EXPECT_FALSE(
        parseJournal(withLines({"key 5221500 F9", "resume", "key 5221600 F1"})).journal->finished);
}

const std::vector<JournalEvent>& sampleEvents() {
    // Built once and handed out by reference, so iterators from separate calls belong to the same
    // vector. The key readings rise, as the parser demands, and no event finishes the session;
    // tests that need a finished one add the end themselves.
    static const std::vector<JournalEvent> events = {
        JournalEvent::keyAt(5221500_h, F(9)),
        JournalEvent::keyAt(5221600_h, F(5)),
        JournalEvent::keyAt(5227500_h, F(1)),
        JournalEvent::keyAt(5227650_h, F(2)),
        JournalEvent::keyAt(5227800_h, F(10)),
        JournalEvent::keyAt(5228000_h, "6"),
        JournalEvent::keyAt(5228100_h, "6"),
        JournalEvent::keyAt(5228200_h, "0"),
        JournalEvent::keyAt(5228300_h, keys::enter()),
        JournalEvent::of(EventKind::Note, "session-length 60"),
        JournalEvent::keyAt(5228400_h, "8"),
        JournalEvent::keyAt(5228500_h, "r"),
        JournalEvent::keyAt(5228600_h, keys::enter()),
        JournalEvent::of(EventKind::SaveFailed, "Permission denied"),
        JournalEvent::of(EventKind::Resume),
        JournalEvent::keyAt(9000000_h, "1"),
        JournalEvent::keyAt(9000100_h, F(7)),
        JournalEvent::keyAt(9000200_h, keys::extended(keys::kScanLeft)),
        JournalEvent::of(EventKind::SaveOk),
    };
    return events;
}

TEST(JournalRead, AWholeJournalReadsBackAsWritten) {
    JournalHeader h = raceHeader();
    // Empty names, quotes, a backslash and a character beyond ASCII must all survive the quoting
    // of the header's values.
    h.snapshot.carName = {"", "Anna \"A\"", "B\\o", "\xc3\x89mile", "", "Z"};
    std::string text = journalText(h, sampleEvents());
    JournalRead read = parseJournal(text);
    ASSERT_TRUE(read.journal) << read.error;
    const ParsedJournal& j = *read.journal;
    EXPECT_EQ(j.header.snapshot, h.snapshot);
    EXPECT_EQ(dateText(j.header.origin), "2026-12-23");
    EXPECT_EQ(j.header.format, "race");
    EXPECT_EQ(j.header.start, 5221400_h);
    EXPECT_EQ(j.events, sampleEvents());
    EXPECT_FALSE(j.tornTail);
    EXPECT_FALSE(j.finished);
    EXPECT_EQ(j.completeBytes, text.size());
    // The last reading is that of the last key; the save event after it has none.
    EXPECT_EQ(j.lastReading, 9000200_h);
}

TEST(JournalRead, ATornLastLineIsIgnoredAndEveryCompleteEventKept) {
    const std::string text = journalText(raceHeader(), sampleEvents());
    const std::size_t headerSize = formatHeader(raceHeader()).size();
    // Cut the journal at every byte: inside the header it does not read; after it, every
    // event whose line end made it to the disk is there, and only those.
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
        std::string_view part = std::string_view(text).substr(0, cut);
        JournalRead read = parseJournal(part);
        if (cut < headerSize) {
            EXPECT_FALSE(read.journal) << cut;
            // The name and version number on the first line alone take 18 bytes. A shorter cut may
            // not be recognisable as a journal at all, so the exact message is asked for from 21
            // bytes on.
            if (cut > 20) {
                EXPECT_NE(read.error.find("ends inside its header"), std::string::npos)
                    << read.error;
            }
            continue;
        }
        ASSERT_TRUE(read.journal) << cut << ": " << read.error;
        // An event counts once its line end is there, so the line ends after the header give the
        // number expected. A cut exactly at the header's end gives 0 events and still a journal.
        std::size_t complete = std::count(part.begin() + headerSize, part.end(), '\n');
        ASSERT_EQ(read.journal->events.size(), complete) << cut;
        EXPECT_TRUE(std::equal(read.journal->events.begin(), read.journal->events.end(),
                               sampleEvents().begin()));
        EXPECT_EQ(read.journal->tornTail, part.back() != '\n');
        // The complete bytes end just after the last line end, so a torn tail lies beyond them.
        EXPECT_EQ(read.journal->completeBytes, part.rfind('\n') + 1);
    }
}

// The damage a disk or a hand does to one line of a finished journal: the session is the
// valid beginning before it, and the lines from it on are counted as left out.
TEST(JournalRead, ADamagedLineAnywhereKeepsTheValidBeginning) {
    // With the end added there are 20 events. Damage before it must leave the session unfinished.
    std::vector<JournalEvent> events = sampleEvents();
    events.push_back(JournalEvent::of(EventKind::End));
    const std::string text = journalText(raceHeader(), events);
    const std::size_t headerSize = formatHeader(raceHeader()).size();
    // The byte offset where event line n (from 0) begins.
    auto lineStart = [&](std::size_t n) {
        std::size_t at = headerSize;
        for (; n > 0; --n) at = text.find('\n', at) + 1;
        return at;
    };
    auto flipped = [&](std::size_t n) {
        std::string t = text;
        // Changes the second letter of the line, as in "key" to "kEy". The checksum stays as it
        // was and no longer fits.
        t[lineStart(n) + 1] ^= 0x20;
        return t;
    };
    auto inserted = [&](std::size_t n, const std::string& line) {
        std::string t = text;
        t.insert(lineStart(n), line + "\n");
        return t;
    };
    const std::size_t lines = events.size();
    // The left-out count covers the bad line and those after it. A flip in event 6 of 20 keeps 6
    // and leaves out 14; an inserted line adds one to the total, so garbage before event 9 leaves
    // out 20 - 9 + 1 = 12.
    const struct {
        const char* name;
        std::string content;
        std::size_t kept, leftOut;
    } cases[] = {
        {"a flipped byte in the last line", flipped(lines - 1), lines - 1, 1},
        {"a flipped byte in a middle line", flipped(6), 6, lines - 6},
        {"a stray line of garbage", inserted(9, "\x01garbage\xff"), 9, lines - 9 + 1},
        {"a line over the length limit", inserted(3, "note " + std::string(kLongestLine, 'n')), 3,
         lines - 3 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalRead read = parseJournal(c.content);
        ASSERT_TRUE(read.journal) << read.error;
        const ParsedJournal& j = *read.journal;
        EXPECT_EQ(j.events,
                  std::vector(events.begin(), events.begin() + static_cast<long>(c.kept)));
        EXPECT_EQ(j.leftOutLines, c.leftOut);
        // The offset is taken in the undamaged text, which holds because the bytes before the
        // damage are the same in both.
        EXPECT_EQ(j.validBytes, lineStart(c.kept));
        EXPECT_FALSE(j.finished);
        EXPECT_NE(j.damage.find("line " + std::to_string(20 + c.kept)), std::string::npos)
            << j.damage;
    }
}

TEST(JournalRead, GarbageAndNewerVersionsGetOneLineAndNoJournal) {
    const std::string header = formatHeader(raceHeader());
    // The header with the line that begins with `from` written as `to`, with its checksum.
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = header;
        const std::size_t at = text.find(from);
        // The old checksum goes with the old text, since the replacement runs up to the line end;
        // the line end itself stays.
        text.replace(at, text.find('\n', at) - at, checkedLine(to));
        return text;
    };
    // These two lines carry right checksums, so the message has to come from the value that does
    // not read.
    std::string badUnits = replaced("set units -1", "set units 7");
    std::string commaNumber = replaced("set track-length 0.8", "set track-length 0,8");
    std::string flipped = header;
    // Offset 11 is the digit in "set units -1". It becomes -2 under the old checksum, so the
    // checksum is reported and not the value.
    flipped[flipped.find("set units -1") + 11] = '2';
    std::string missing = header;
    // The + 1 takes the line end along, so that the setting is missing and no empty line is left
    // in its place.
    missing.erase(
        missing.find("set green-flag"),
        missing.find('\n', missing.find("set green-flag")) - missing.find("set green-flag") + 1);
    const struct {
        std::string content, error;
    } cases[] = {
        {"", "empty"},
        {"hello\n", "not a session journal"},
        {std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "not a session journal"},
        {std::string(100000, '\0'), "not a session journal"},
        {"torvanex-journal 3\norigin 2030-01-01\nwhatever comes in format 3\n",
         "newer version (format 3)"},
        {"torvanex-journal 17", "newer version (format 17)"},
        {"torvanex-journal 0\n", "not a session journal"},
        {"torvanex-journal one\n", "not a session journal"},
        {"torvanex-journal 1\n", "ends inside its header"},
        {"torvanex-journal 1\norigin 2026-02-30\nformat race\nstart 0\n", "line 2"},
        {"torvanex-journal 1\norigin 2026-12-23\nformat relay\nstart 0\n", "line 3"},
        {"torvanex-journal 1\norigin 2026-12-23\nformat race\nstart 3456000001\n", "line 4"},
        {badUnits, "unit system"},
        {flipped, "line 5 does not match its checksum"},
        {header.substr(0, header.find("origin")) + "origin 2026-12-23\n", "line 2 does not match"},
        {commaNumber, "track-length does not read"},
        {missing, "green-flag is missing"},
        {missing + "key 5221500 F9\n", "green-flag is missing"},
        {header + checkedLine("set units -1") + "\n", "given twice"},
        {header.substr(0, header.find("set ")) + std::string(20000, 'x') + "\n",
         "line 5 is too long"},
        {std::string(kLongestJournal + 1, '\n'), "larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        JournalRead read = parseJournal(c.content);
        EXPECT_FALSE(read.journal) << c.error;
        EXPECT_NE(read.error.find(c.error), std::string::npos)
            << "expected '" << c.error << "', got: " << read.error;
        // The header's content must not carry a line break into the message, which has to stay one
        // line.
        EXPECT_EQ(read.error.find('\n'), std::string::npos);
    }
}

// Random damage to a valid journal never crashes nor hangs the reader, and whatever it
// accepts is exactly what the writer would have made of it.
TEST(JournalRead, SurvivesRandomDamage) {
    JournalHeader h = raceHeader();
    h.snapshot.carName = {"", "Anna", "B\\o", "\"q\"", "", "\xc3\x89"};
    const std::string valid = journalText(h, sampleEvents()) + checkedLines({"end"});
    // The fixed seed repeats the same damage on each run with the same standard library, so a
    // reported round can be run again.
    std::mt19937 rng(20261223);
    auto pick = [&](std::size_t n) {
        // Gives 0 to n - 1, so n must be at least 1. That is why the edits below stop once the
        // text is empty.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    // Mostly characters the format uses itself, so that many edits come close to valid lines, with
    // control bytes and pieces of UTF-8 among them.
    const std::string alphabet = "0123456789 \"\\\nFkeyscanotdrx-_\x01\x7f\xc3\xa9\xff";
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = valid;
        for (int edits = 1 + static_cast<int>(pick(4)); edits > 0 && !text.empty(); --edits) {
            std::size_t at = pick(text.size());
            switch (pick(6)) {
                case 0: text[at] = alphabet[pick(alphabet.size())]; break;
                case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
                case 2: text.erase(at, 1 + pick(8)); break;
                // Cuts the text as an interrupted write does; at position 0 nothing is left.
                case 3: text.resize(at); break;
                case 4: text[at] = static_cast<char>(pick(256)); break;
                case 5: {  // a line copied elsewhere
                    // Finds the start of the line around the picked byte. If that byte is a line
                    // end, the line after it is taken.
                    std::size_t from = text.rfind('\n', at);
                    from = from == std::string::npos ? 0 : from + 1;
                    std::size_t to = text.find('\n', from);
                    // A last line without its line end is not copied. The copy goes in at a random
                    // byte, so it may split another line.
                    if (to != std::string::npos)
                        text.insert(pick(text.size()), text.substr(from, to - from + 1));
                    break;
                }
            }
        }
        JournalRead read = parseJournal(text);
        if (!read.journal) {
            ASSERT_FALSE(read.error.empty());
            continue;
        }
        ++accepted;
        const ParsedJournal& j = *read.journal;
        std::string rewritten = journalText(j.header, j.events);
        if (j.summary) rewritten += formatSummary(*j.summary, j.header.version).value() + "\n";
        // The valid part must come out again byte for byte. This shows that the reader accepts no
        // second way of writing a header, an event or a summary.
        ASSERT_EQ(rewritten, text.substr(0, j.validBytes)) << "round " << round;
        // A torn last line alone is no damage: the valid part then still reaches the last line
        // end. Damage means that complete lines were left out.
        ASSERT_EQ(j.damaged(), j.validBytes < j.completeBytes) << "round " << round;
        Hundredths last = j.header.start;
        for (const auto& e : j.events) {
            // Other kinds of event have no reading to compare.
            if (e.kind != EventKind::Key) continue;
            ASSERT_GE(e.at, last);
            last = e.at;
        }
    }
    EXPECT_GT(accepted, 100);  // the damage left enough journals readable to check them
}

// Every single-bit flip in the event lines of a real finished journal (each fixture's session,
// written as this version writes it) is found at its line: none reads as another record.
TEST(JournalRead, EveryBitFlipInAnEventLineIsFoundAtItsLine) {
    for (const char* name : {"race", "practice", "split"}) {
        SCOPED_TRACE(name);
        JournalRead older = parseJournal(fixtureText(std::string("journal/") + name + ".tvj"));
        ASSERT_TRUE(older.journal) << older.error;
        JournalHeader header = older.journal->header;
        // The header now asks for the current version, so journalText adds checksums to the events
        // that were read from the fixture.
        header.version = kJournalVersion;
        const std::vector<JournalEvent>& events = older.journal->events;
        const std::string body = journalText(header, events);
        // Format, start, last reading and length are taken from the journal itself, since a
        // summary that disagreed would count as damage before a bit is flipped.
        const JournalSummary summary{
            header.format, header.start, older.journal->lastReading, {{"A", 1}}, body.size()};
        const std::string text = body + formatSummary(summary).value() + "\n";
        const std::size_t headerSize = formatHeader(header).size();
        ASSERT_FALSE(parseJournal(text).journal->damaged());

        std::size_t flips = 0, line = 20;  // the number of the line the byte is in
        // Covers the event lines alone: it starts behind the header and stops before the summary.
        for (std::size_t at = headerSize; at < body.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit, ++flips) {
                std::string flipped = text;
                // A CRC-32 finds any single flipped bit in the text it covers. A flipped line end
                // joins the line to the next one, and the joined line has no right checksum
                // either.
                flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
                JournalRead read = parseJournal(flipped);
                ASSERT_TRUE(read.journal) << at << " " << bit;
                ASSERT_TRUE(read.journal->damaged()) << at << " " << bit;
                ASSERT_EQ(read.journal->damagedLine, line) << at << " " << bit;
                ASSERT_TRUE(std::equal(read.journal->events.begin(), read.journal->events.end(),
                                       events.begin(), events.begin() + (line - 20)));
                ASSERT_EQ(read.journal->events.size(), line - 20);
            }
            // Moves on after the line end's own eight flips, because a flipped line end is
            // reported at the line it closes.
            if (text[at] == '\n') ++line;
        }
        EXPECT_EQ(flips, (body.size() - headerSize) * 8);
    }
}

}  // namespace
}  // namespace tvx::test
