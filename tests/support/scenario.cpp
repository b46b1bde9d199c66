#include "support/scenario.h"

#include "core/characters.h"

namespace tvx::test {

Scenario::Scenario(Hundredths start, CalendarDate date)
    : term(start, date), con(term), ctx{state, con}, scriptTime_(start) {
    storeStartUpValues(state);
    term.onScriptEnd([this] { keysAtEnd_.emplace(con.keyboard()); });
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
    WorkingDir here(folder_.dir);
    keysAtEnd_.reset();
    try {
        operation(ctx);
    } catch (const ScriptEnded&) {
    }
}

void Scenario::runFromMenu(const std::function<void(Context&)>& activity) {
    run([&](Context& c) { runMenuActivity(activity, c); });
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
    return readFile(folder_.dir / name);
}

}  // namespace tvx::test
