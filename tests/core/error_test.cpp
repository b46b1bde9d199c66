/*
 * Checks how an error that names a path is fitted into a given width and number of rows.
 * fittedMessage is compared with the exact expected text and then held to two general rules: no
 * row is too wide, and the error's detail ends the message uncut. shortenedPath, which also builds
 * some of the expected texts, is tested on its own afterwards.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include "core/characters.h"

namespace tvx::test {
namespace {

// 57 characters, too long for the 53 that the two-row case leaves it.
const std::string kLongFolder = "/home/anna-maria/.local/state/a-folder-deep-down/torvanex";

// Messages that must fit their rows: the path gives way, never the reason.
TEST(FittedMessage, ThePathIsShortenedInItsMiddleAndTheReasonKeptWhole) {
    // The widths in the expected texts are what the rest of the row leaves. In the two-row case,
    // 80 less 2 for the indent, 2 for the colon and blank and 23 for the reason gives 53. In the
    // status row even the lead's two blanks go: with them the text would take 71 of 70 characters.
    const struct {
        const char* name;
        std::string lead;
        Error error;
        std::size_t width, rows;
        std::string shown;
    } cases[] = {
        {"fits as it is",
         "  Journal not written: ",
         {Fault::JournalNotWritten, "/j.tvj", "No space left on device"},
         80,
         1,
         "  Journal not written: the journal cannot be written: No space left on device"},
        {"one row: the path in its middle",
         "  ",
         {Fault::CannotCreateJournal, "/var/tmp/ann/state/torvanex", "Read-only file system"},
         70,
         1,
         "  cannot create a journal in /var/...e/torvanex: Read-only file system"},
        {"the status row: no room for the path at all",
         "  Journal not written: ",
         {Fault::CannotCreateJournal, kLongFolder, "No space left on device"},
         70,
         1,
         "Journal not written: cannot create a journal: No space left on device"},
        {"the start-up: two rows",
         "  Sessions are not kept: ",
         {Fault::CannotWriteFolder, kLongFolder, "No space left on device"},
         80,
         2,
         "  Sessions are not kept: cannot write into the state folder\n  " +
             shortenedPath(kLongFolder, 53) + ": No space left on device"},
        {"the start-up: the path shortened to leave the reason its row",
         "  Sessions are not kept: ",
         {Fault::CannotWriteFolder, kLongFolder + "/and/deeper/still/than/that",
          "Read-only file system"},
         80,
         2,
         "  Sessions are not kept: cannot write into the state folder\n"
         "  " +
             shortenedPath(kLongFolder + "/and/deeper/still/than/that", 55) +
             ": Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = fittedMessage(c.lead, c.error, c.width, c.rows);
        EXPECT_EQ(shown, c.shown);
        std::size_t start = 0;
        // Walks the rows between line feeds. The min makes the last row end at the end of the
        // text, after which start passes the size and the loop stops.
        for (std::size_t end; start <= shown.size(); start = end + 1) {
            end = std::min(shown.find('\n', start), shown.size());
            EXPECT_LE(characterCount(shown.substr(start, end - start)), static_cast<int>(c.width));
        }
        EXPECT_TRUE(shown.ends_with(c.error.detail));
    }
}

TEST(ShortenedPath, KeepsBothEndsAndCutsBetweenCharacters) {
    EXPECT_EQ(shortenedPath("/short", 20), "/short");
    // Three dots leave 12 characters: 4 from the front and 8 from the end.
    EXPECT_EQ(shortenedPath("/home/ann/.local/state/torvanex", 15), "/hom...torvanex");
    // These letters take two bytes each in UTF-8, so a cut counted in bytes would miss the width
    // or split one.
    EXPECT_EQ(shortenedPath("/ä/ö/ü/éééééééééé/ß.txt", 12), "/ä/.../ß.txt");
    EXPECT_EQ(characterCount(shortenedPath("/ä/ö/ü/éééééééééé/ß.txt", 12)), 12);
}

}  // namespace
}  // namespace tvx::test
