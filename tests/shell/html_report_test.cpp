// The HTML report, parsed: for each format its tables hold the figures of the text report of
// the same session, it stands on its own (nothing fetched), prints on A4, and key 8 writes it
// for a name ending in .html while every other name still gets the text report.
#include "session/html_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "race/race_script.h"
#include "shell/program.h"
#include "shell/session_commands.h"
#include "store/journal_store.h"
#include "support/files.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

// A small HTML parser, strict enough to catch a page that is not well made: every element
// closed in order (void elements and "/>" aside), attributes quoted, the entities known.
struct Node {
    std::string tag;  // empty for text
    // Values are stored decoded, so a class or name compares as a reader would see it. A repeated
    // attribute keeps its last value.
    std::map<std::string, std::string> attributes;
    std::string text;
    // The node owns its children. The bare pointers that all() hands out stay good only while the
    // parsed root is alive.
    std::vector<std::unique_ptr<Node>> children;

    // Joins the text of the whole subtree in document order, marks in a cell included. The tests
    // use it where a mark must be seen, and ownText() where only the figure counts.
    std::string allText() const {
        if (tag.empty()) return text;
        std::string out;
        for (const auto& c : children) out += c->allText();
        return out;
    }
    // The text of the node itself, leaving out child elements (a mark in a cell).
    std::string ownText() const {
        std::string out;
        for (const auto& c : children)
            if (c->tag.empty()) out += c->text;
        return out;
    }
    // Compares whole words of the class attribute, so "best" is found in "estimated best" but not
    // inside a longer word.
    bool hasClass(const std::string& c) const {
        auto it = attributes.find("class");
        if (it == attributes.end()) return false;
        std::istringstream words(it->second);
        for (std::string w; words >> w;)
            if (w == c) return true;
        return false;
    }
    // Tests the node itself before its children, which puts the matches in document order. An
    // empty cls accepts an element whatever its class.
    void findAll(const std::string& t, const std::string& cls,
                 std::vector<const Node*>& out) const {
        if (tag == t && (cls.empty() || hasClass(cls))) out.push_back(this);
        for (const auto& c : children) c->findAll(t, cls, out);
    }
    // Starts at the children, so the node asked is not among its own results. The search goes to
    // any depth: all("tr") on a table would bring its heading rows too, which is why the tests go
    // through the tbody first.
    std::vector<const Node*> all(const std::string& t, const std::string& cls = {}) const {
        std::vector<const Node*> out;
        for (const auto& c : children) c->findAll(t, cls, out);
        return out;
    }
};

// Turns entities back into characters and throws on one missing from the table, so a new entity in
// the page has to be added here first. For example "A&lt;b&gt;" becomes "A<b>".
std::string decoded(const std::string& text) {
    static const std::map<std::string, std::string> entities = {
        {"amp", "&"}, {"lt", "<"},          {"gt", ">"},        {"quot", "\""},
        {"#39", "'"}, {"middot", "\u00b7"}, {"#9644", "\u25ac"}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // A stray & with a semicolon somewhere after it is caught as well: in "a & b;" the name
        // looked up is " b", which the table does not hold.
        std::size_t end = text.find(';', i);
        if (end == std::string::npos) throw std::runtime_error("a bare &");
        auto it = entities.find(text.substr(i + 1, end - i - 1));
        if (it == entities.end())
            throw std::runtime_error("unknown entity " + text.substr(i, end - i + 1));
        out += it->second;
        // Leaves i on the semicolon, and the loop's own step moves past it.
        i = end;
    }
    return out;
}

// Walks the page once, keeping a stack of the elements still open. Text and new elements are hung
// on the innermost one, and an end tag must name exactly that one. Any breach throws, so the tests
// need only ask that parsing does not throw.
std::unique_ptr<Node> parseHtml(const std::string& page) {
    const std::string doctype = "<!DOCTYPE html>\n";
    // The doctype must be the very first bytes, its line end included.
    if (page.rfind(doctype, 0) != 0) throw std::runtime_error("no doctype");
    auto root = std::make_unique<Node>();
    root->tag = "#document";
    // The root lies at the bottom and is never popped. The pointers stay valid when a list of
    // children grows, because each node lives on the heap and only its owner moves.
    std::vector<Node*> open{root.get()};
    std::size_t pos = doctype.size();
    while (pos < page.size()) {
        if (page[pos] != '<') {
            std::size_t end = page.find('<', pos);
            if (end == std::string::npos) end = page.size();
            auto text = std::make_unique<Node>();
            const std::string raw = page.substr(pos, end - pos);
            // Checked before decoding, since a properly written &gt; turns into the same character
            // afterwards.
            if (raw.find('>') != std::string::npos) throw std::runtime_error("a bare > in text");
            text->text = decoded(raw);
            open.back()->children.push_back(std::move(text));
            pos = end;
            continue;
        }
        std::size_t end = page.find('>', pos);
        if (end == std::string::npos) throw std::runtime_error("an unclosed tag");
        std::string inside = page.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (inside.starts_with("/")) {
            // With fewer than two entries only the root is open, so an end tag here has nothing to
            // close.
            if (open.size() < 2 || open.back()->tag != inside.substr(1))
                throw std::runtime_error("</" + inside.substr(1) + "> closes <" + open.back()->tag +
                                         ">");
            open.pop_back();
            continue;
        }
        bool selfClosed = inside.ends_with("/");
        if (selfClosed) inside.pop_back();
        auto node = std::make_unique<Node>();
        // Without a space the position is npos, and the substr below then takes the whole of the
        // tag as its name.
        std::size_t nameEnd = inside.find(' ');
        node->tag = inside.substr(0, nameEnd);
        static const std::regex attribute(R"re(\s+([a-zA-Z:-]+)="([^"<>]*)")re");
        std::string rest = nameEnd == std::string::npos ? "" : inside.substr(nameEnd);
        // Takes out every well-formed attribute; anything but spaces left over is an error. From
        // class="kart" hidden the word hidden remains and throws. Names may hold only letters,
        // colons and hyphens, so one with a digit, such as x1, is refused too.
        std::string left = std::regex_replace(rest, attribute, "");
        if (left.find_first_not_of(' ') != std::string::npos)
            throw std::runtime_error("an attribute not quoted: " + rest);
        for (std::sregex_iterator it(rest.begin(), rest.end(), attribute), none; it != none; ++it)
            node->attributes[(*it)[1]] = decoded((*it)[2]);
        // Taken before the move, which leaves node empty.
        Node* raw = node.get();
        open.back()->children.push_back(std::move(node));
        // Of the void elements only meta may stand without a slash. Another, written as a plain
        // <br>, would go on the stack and make its parent's end tag fail.
        if (selfClosed || raw->tag == "meta") continue;
        // The style text is kept as it stands, neither decoded nor searched for tags, since CSS
        // may hold > and & of its own. The element never goes on the stack, so its end tag, eight
        // characters long, has to be skipped here.
        if (raw->tag == "style") {  // its text runs to its end tag
            std::size_t close = page.find("</style>", pos);
            auto text = std::make_unique<Node>();
            text->text = page.substr(pos, close - pos);
            raw->children.push_back(std::move(text));
            pos = close + 8;
            continue;
        }
        open.push_back(raw);
    }
    if (open.size() != 1) throw std::runtime_error("<" + open.back()->tag + "> is not closed");
    return root;
}

// Strips spaces only, not tabs or carriage returns. A string of nothing but spaces comes back
// empty, which readTextReport() uses to find the end of the table.
std::string trimmed(std::string t) {
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

// Splits at any run of white space, so the column padding of the text report makes no difference
// when it is set against the page's cells.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The text report's table: the words of its rows (between the headings and the first empty
// line), and each statistics block's figures by driver.
struct TextReport {
    std::vector<std::string> tableWords;
    // In the order the report prints them, with the unit where there is one. The first test relies
    // on that order: the third figure is taken as the driver's fastest lap.
    std::map<std::string, std::vector<std::string>> figures;
};
// Reads in two passes that share one row index: the table up to the first blank line, then the
// statistics from there to the end.
TextReport readTextReport(const std::string& bytes, bool splitFormat) {
    TextReport r;
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string l; std::getline(in, l);) {
        // The report ends its lines in CR LF and getline leaves the CR. Were it kept, the blank
        // line after the table would not count as empty, and the statistics would be read as table
        // rows.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    // Race and practice: headings on line 4, rows from 5; split: rows from line 6.
    std::size_t row = splitFormat ? 5 : 4;
    for (; row < lines.size() && !trimmed(lines[row]).empty(); ++row)
        for (std::string& w : wordsOf(lines[row])) r.tableWords.push_back(w);
    // Takes a number or time after an equals sign, with kph or mph if it follows: "= 1:01.5" gives
    // "1:01.5", "= 40.2 mph" gives "40.2 mph".
    static const std::regex figure(R"(=\s+([0-9:.]+)( [km]ph)?)");
    std::string driver;
    for (; row < lines.size(); ++row) {
        const std::string& l = lines[row];
        // The nine characters are those of "Driver = ". The name runs to the end of the line and
        // owns the figures that follow until the next such line. Going on at once keeps a name
        // that begins with a digit from being read as a figure.
        if (auto at = l.find("Driver = "); at != std::string::npos) {
            driver = trimmed(l.substr(at + 9));
            continue;
        }
        // One line may hold several figures; they are added from left to right. A unit that did
        // not match adds an empty string.
        for (std::sregex_iterator it(l.begin(), l.end(), figure), none; it != none; ++it)
            r.figures[driver].push_back(std::string((*it)[1]) + std::string((*it)[2]));
    }
    return r;
}

struct Fixture {
    // Picks the fixture files, and "split" also selects the other table layout in
    // readTextReport().
    const char* name;
    // Both the journal's file name in the state folder and the session asked for.
    const char* id;
    // The wording the page's session line must contain.
    const char* format;
};
const Fixture kFixtures[] = {
    {"race", "2026-12-23_13-53-30", "Race"},
    {"practice", "2026-12-23_13-53-29", "Practice"},
    {"split", "2026-12-23_13-53-20", "Split times"},
};

// Reports one stored journal twice, as text and as a page, and compares the two. The text is first
// held against its stored fixture, so the figures expected of the page come from a known report.
TEST(HtmlReport, EachFormatsTablesHoldTheTextReportsFigures) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        TempFolder temp;
        const StateFolder folder{temp / "torvanex", std::nullopt};
        std::filesystem::create_directories(folder.path);
        writeFile(folder.path + "/" + f.id + ".tvj",
                  fixtureText(std::string("journal/") + f.name + ".tvj"));
        ASSERT_EQ(reportSession(folder, f.id, temp / "r.txt").exitStatus, 0);
        // The capitals show that the ending is recognised whatever its case.
        CommandLine html = reportSession(folder, f.id, temp / "r.HTML");
        ASSERT_EQ(html.exitStatus, 0) << html.text;
        // The text report stays as it was.
        EXPECT_EQ(readFile(temp / "r.txt"),
                  fixtureText(std::string("journal/") + f.name + ".report.txt"));
        const std::string page = readFile(temp / "r.HTML");
        // Declared outside the assertion, whose braces would otherwise end its life before the
        // checks below.
        std::unique_ptr<Node> doc;
        ASSERT_NO_THROW(doc = parseHtml(page));
        const TextReport text =
            readTextReport(readFile(temp / "r.txt"), f.name == std::string("split"));

        // The session's date, time and format, and the names of its karts.
        const std::string session = doc->all("p", "session").at(0)->allText();
        EXPECT_NE(session.find(f.format), std::string::npos) << session;
        EXPECT_TRUE(std::regex_search(session, std::regex(R"(12-23-2026, 13:5\d:\d\d)")))
            << session;

        std::vector<std::string> cellWords;
        int bestRows = 0;
        for (const Node* kart : doc->all("section", "kart")) {
            const std::string name = kart->all("h2").at(0)->allText();
            EXPECT_NE(doc->all("span", "karts").at(0)->allText().find(name), std::string::npos);
            // The statistics cells in page order, to match the order of the text report. Empty
            // cells are passed over because the text report has no figure to set against them.
            std::vector<std::string> figures;
            for (const Node* stats : kart->all("table", "statistics"))
                for (const Node* td : stats->all("td"))
                    if (!td->allText().empty()) figures.push_back(td->allText());
            const auto expected = text.figures.find(name);
            // A kart without a statistics block in the text report must show no figures on the
            // page either.
            if (expected == text.figures.end()) {
                EXPECT_TRUE(figures.empty()) << name;
            } else {
                EXPECT_EQ(figures, expected->second) << name;
            }
            // The first tbody of a kart's section is read as its lap table, so the statistics must
            // come after it.
            for (const Node* tr : kart->all("tbody").at(0)->all("tr")) {
                std::vector<const Node*> cells = tr->all("td");
                for (const Node* td : cells)
                    for (std::string& w : wordsOf(td->ownText())) cellWords.push_back(w);
                // The fastest lap is marked, with the figure the statistics give it.
                if (tr->hasClass("best")) {
                    ++bestRows;
                    EXPECT_NE(cells.at(1)->allText().find("best"), std::string::npos);
                    if (expected != text.figures.end()) {
                        // The cell's own text is the time without its mark, here compared with the
                        // third statistics figure.
                        EXPECT_EQ(trimmed(cells.at(1)->ownText()), expected->second.at(2));
                    }
                }
            }
        }
        EXPECT_GT(bestRows, 0);
        // Every time of the text table is in the page's tables, and no other.
        auto times = [](const std::vector<std::string>& words) {
            // Keeps only words with a colon. Lap numbers and other words are left out of the
            // comparison.
            std::vector<std::string> out;
            for (const std::string& w : words)
                if (w.find(':') != std::string::npos) out.push_back(w);
            return out;
        };
        std::vector<std::string> a = times(cellWords), b = times(text.tableWords);
        // Two empty lists would be equal and prove nothing.
        ASSERT_FALSE(b.empty());
        // The text words were gathered line by line and the page's kart by kart, so the order
        // differs. Sorting keeps repeats, so a time that occurs twice must occur twice in both.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);

        // One file: nothing to fetch; a chart drawn inline; A4 in print.
        EXPECT_EQ(doc->all("script").size(), 0u);
        EXPECT_EQ(doc->all("link").size(), 0u);
        EXPECT_EQ(doc->all("img").size(), 0u);
        EXPECT_EQ(doc->all("svg").size(), 1u);
        EXPECT_FALSE(doc->all("polyline").empty());
        const std::string style = doc->all("style").at(0)->allText();
        EXPECT_NE(style.find("@page { size: A4;"), std::string::npos);
        EXPECT_NE(style.find("@media print"), std::string::npos);
    }
}

TEST(HtmlReport, KeyEightWritesThePageForANameEndingInHtml) {
    Scenario s{secs(36000)};
    // The name holds <, >, & and quotes. Written out unescaped, it would fail the parse or change
    // the heading read back below.
    s.answer("m").press('2').press('1').answer("A<b>&'c'").press('9');
    // Four presses of F1 make three laps, as the first only opens lap 1: 36081.5 - 36020 is 61.5
    // s, or 1:01.5; then 0.05 s, shown as 0:00.0; then 58.45 s.
    s.at(secs(36010)).press(F9).at(secs(36020)).press(F1).at(secs(36081.5)).press(F1);
    s.at(secs(36081.55)).press(F1);  // a double press: a lap of 0:00.0 that counts for nothing
    s.at(secs(36140)).press(F1).at(secs(36150)).press(F10);
    // Both files come from the same session in the same run, so only the name decides the format.
    s.at(secs(36151)).press('8').answer("laps.html").press('8').answer("laps.txt");
    s.runMenu(programActions());
    const std::string page = s.fileText("laps.html");
    std::unique_ptr<Node> doc;
    ASSERT_NO_THROW(doc = parseHtml(page)) << page;
    EXPECT_EQ(s.state.carName[1], "A<b>&'c'");
    EXPECT_EQ(doc->all("h2").at(0)->allText(), s.state.carName[1]);
    std::vector<const Node*> rows =
        doc->all("section", "kart").at(0)->all("tbody").at(0)->all("tr");
    ASSERT_EQ(rows.size(), 3u);
    // The full text is compared, so this also proves that lap 1 carries no mark in its time cell.
    EXPECT_EQ(rows[0]->all("td").at(1)->allText(), "1:01.5");
    EXPECT_TRUE(rows[1]->hasClass("not-counting"));
    EXPECT_NE(rows[1]->allText().find("not counting"), std::string::npos);
    EXPECT_TRUE(rows[2]->hasClass("best"));
    // The trailing space is what stands before the mark once the mark itself is left out.
    EXPECT_EQ(rows[2]->all("td").at(1)->ownText(), "0:58.4 ");  // 140.00 - 81.55, cut
    // The text report opens with padding, where a page would open with its doctype.
    EXPECT_EQ(s.fileText("laps.txt").substr(0, 27), std::string(27, ' '));
    EXPECT_NE(s.fileText("laps.txt").find("\r\n"), std::string::npos);
}

TEST(HtmlReport, CorrectedLapsAreMarkedAndLeftOutOfTheBest) {
    // Practice: a missed crossing split in two (both halves estimated), then a lap marked not
    // counting.
    Scenario s{secs(36000)};
    s.answer("m").press('2').press('9');
    // The crossings at 36010, 36070 and 36190 give laps of 60 s and 120 s. The split turns the
    // second into two of 60 s, so three driven laps make four rows in the end.
    s.at(secs(36001)).press(F9).at(secs(36010)).press(F1).at(secs(36070)).press(F1);
    s.at(secs(36190)).press(F1).at(secs(36191)).press(F8).at(secs(36191.5)).press('S');
    s.at(secs(36192)).press('1');
    // 36240 - 36190 is 50 s, the shortest lap of the session, which N then takes out of the count.
    s.at(secs(36240)).press(F1).at(secs(36241)).press(F8).at(secs(36241.5)).press('N');
    s.at(secs(36242)).press('1').at(secs(36250)).press(F10);
    s.at(secs(36251)).press('8').answer("laps.html");
    s.runMenu(programActions());
    std::unique_ptr<Node> doc;
    ASSERT_NO_THROW(doc = parseHtml(s.fileText("laps.html")));
    std::vector<const Node*> rows =
        doc->all("section", "kart").at(0)->all("tbody").at(0)->all("tr");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_FALSE(rows[0]->hasClass("estimated"));
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rows[i]->hasClass("estimated"));
        // The time without the report's mark; as fast as lap 1, so marked best too.
        EXPECT_EQ(rows[i]->all("td").at(1)->ownText(), "1:00.0  ");
    }
    EXPECT_TRUE(rows[3]->hasClass("not-counting"));
    // One space is left beside one mark; the cells above, marked both estimated and best, keep
    // two.
    EXPECT_EQ(rows[3]->all("td").at(1)->ownText(), "0:50.0 ");  // the fastest, yet not the best
    EXPECT_FALSE(rows[3]->hasClass("best"));
    EXPECT_TRUE(rows[0]->hasClass("best"));
}

TEST(HtmlReport, ARaceSplitStandsBesideTheLapItWasMeasuredAt) {
    // The driver's first lap, a double press of half a second, closes no split; the first split
    // is that of its second lap, as the CSV says.
    Scenario s{secs(36000)};
    s.answer("m").press('1').at(secs(36001)).press(F9).at(secs(36002)).press(F5);
    // The split expected for lap 2 is the gap between F1 at 36062 and F2 at 36063.5: 1.5 s, or
    // 0:01.5.
    s.at(secs(36002.5)).press(F2).at(secs(36062)).press(F1).at(secs(36063.5)).press(F2);
    s.at(secs(36065)).press(F3).at(secs(36070)).press(F10);
    s.at(secs(36071)).press('8').answer("race.html");
    s.runMenu(programActions());
    std::unique_ptr<Node> doc;
    ASSERT_NO_THROW(doc = parseHtml(s.fileText("race.html")));
    // Sections count from zero, so this is the second kart's.
    const std::vector<const Node*> rows =
        doc->all("section", "kart").at(1)->all("tbody").at(0)->all("tr");
    ASSERT_EQ(rows.size(), 2u);
    // The lap number and the split, from columns 0 and 2. Lap 1 must still have a split cell, only
    // an empty one, since at() throws if the cell is absent.
    const std::pair<const char*, const char*> expected[] = {{"1", ""}, {"2", "0:01.5"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->all("td").at(0)->allText(), expected[i].first);
        EXPECT_EQ(rows[i]->all("td").at(2)->allText(), expected[i].second);
    }
}

// The racer's stints and each driver's totals in tables of their own, with the figures of the
// text report; a race without the team's rules has none of it.
TEST(HtmlReport, TheStintsOfARaceWithTheTeamsRules) {
    // Runs the same race with or without the rules and returns the page, so any difference between
    // the two comes from the rules alone. They are typed before key 1 is pressed.
    auto page = [](bool rules) {
        Scenario s{rel(-100)};
        s.answer("i");
        if (rules) typeThreeDriverRules(s);
        s.press('1');
        play(s, threeDriverRace(), 2020);
        s.at(rel(2030)).press('8').answer("race.html");
        s.runMenu(programActions());
        return s.fileText("race.html");
    };
    std::unique_ptr<Node> doc;
    ASSERT_NO_THROW(doc = parseHtml(page(true)));
    const std::vector<const Node*> sections = doc->all("section", "stints");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0]->all("h2").at(0)->allText(), "Stints of Driver");
    std::vector<std::string> rules;
    for (const Node* li : sections[0]->all("li")) rules.push_back(li->allText());
    EXPECT_EQ(rules, (std::vector<std::string>{
                         "Drivers Ann, Bob, Cy", "Stint longest 20:00, shortest none",
                         "Shortest pit stop 2:00", "Compulsory stops 2",
                         "Driving per driver at least 6:00, at most 12:00",
                         "Pit lane closed none after the start, none before the end"}));

    // Turns a table into rows of plain text, headings first, so that a whole table can be compared
    // at once.
    auto table = [&](const char* name) {
        std::vector<std::vector<std::string>> rows;
        const Node* t = sections[0]->all("table", name).at(0);
        std::vector<std::string> head;
        for (const Node* th : t->all("th")) head.push_back(th->allText());
        rows.push_back(head);
        for (const Node* tr : t->all("tbody").at(0)->all("tr")) {
            std::vector<std::string> cells;
            for (const Node* td : tr->all("td")) cells.push_back(trimmed(td->ownText()));
            // The class is turned into an extra last cell, so the comparison also proves which
            // rows carry it and that the others do not.
            if (tr->hasClass("short-stop")) {
                EXPECT_EQ(tr->all("span", "mark").at(0)->allText(), "under the shortest stop");
                cells.push_back("short");
            }
            rows.push_back(cells);
        }
        return rows;
    };
    using Rows = std::vector<std::vector<std::string>>;
    // The times tie together: Ann starts at 10:00:00, drives 10:40 and stops for 1:45, so Bob
    // starts at 10:12:25. Her stop is under the 2:00 of the rules and is marked; Bob's 2:10 is
    // not.
    EXPECT_EQ(table("stints"),
              (Rows{{"Stint", "Driver", "Start", "Length", "Laps", "Best", "Average", "Pit"},
                    {"1", "Ann", "10:00:00", "10:40", "10", "1:01.0", "1:01.5", "1:45.0", "short"},
                    {"2", "Bob", "10:12:25", "13:05", "13", "1:00.5", "1:01.0", "2:10.0"},
                    {"3", "Cy", "10:27:40", "5:52", "6", "1:02.0", "1:02.4", ""}}));
    // Driving is held against 6:00 and 12:00: Ann's 10:40 lies within, Bob's 13:05 is 1:05 over,
    // and Cy's 5:52 is 0:08 short.
    EXPECT_EQ(table("drivers"), (Rows{{"Driver", "Driving", "Stints", "Laps", "Pace", "Rules"},
                                      {"Ann", "10:40", "1", "10", "1:01.5", "within"},
                                      {"Bob", "13:05", "1", "13", "1:01.0", "over by 1:05"},
                                      {"Cy", "5:52", "1", "6", "1:02.4", "short by 0:08"}}));

    // The raw page is searched, not the parsed one, so the word may not occur in the style sheet
    // or a class name either. Both spellings are needed because find() heeds case.
    const std::string plain = page(false);
    EXPECT_EQ(plain.find("stint"), std::string::npos);
    EXPECT_EQ(plain.find("Stint"), std::string::npos);
}

}  // namespace
}  // namespace tvx::test
