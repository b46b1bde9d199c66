#include "support/scenario.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/characters.h"

namespace tvx::test {

namespace {
std::filesystem::path makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvx-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a test folder");
    return pattern;
}

struct WorkingDir {
    std::filesystem::path old;
    explicit WorkingDir(const std::filesystem::path& dir) : old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDir() {
        std::error_code ec;
        std::filesystem::current_path(old, ec);
    }
};
}  // namespace

Scenario::Scenario(Hundredths start, CalendarDate date)
    : term(start, date), con(term), ctx{state, con}, scriptTime_(start), dir_(makeTempDir()) {
    storeStartUpValues(state);
}

Scenario::~Scenario() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

Scenario& Scenario::at(Hundredths reading) {
    scriptTime_ = reading;
    return *this;
}

Scenario& Scenario::after(Hundredths delay) {
    scriptTime_ += delay;
    return *this;
}

Scenario& Scenario::press(const KeyText& key) {
    term.add({scriptTime_, key});
    return *this;
}

Scenario& Scenario::type(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t start = pos;
        nextCharacter(text, pos);
        press(KeyText(text.substr(start, pos - start)));
    }
    return *this;
}

Scenario& Scenario::answer(std::string_view text) {
    type(text);
    return press(ENTER);
}

Scenario& Scenario::wake() {
    term.add({scriptTime_, KeyText{}});
    return *this;
}

void Scenario::run(const std::function<void(Context&)>& operation) {
    WorkingDir here(dir_);
    try {
        operation(ctx);
    } catch (const ScriptEnded&) {
    }
}

void Scenario::runMenu(const MenuActions& actions) {
    run([&](Context& c) { runMainMenu(c, actions); });
}

std::string Scenario::screen(int first, int last) const {
    std::string out;
    for (int r = first; r <= last; ++r) {
        std::string line = row(r);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        if (r != last) out += '\n';
    }
    return out;
}

std::string Scenario::fileText(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace tvx::test
