#include "core/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/hundredths.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

// A small loop like a timing screen's: hold, draw, release, wait.
void pollingLoop(Context& ctx, bool& stop) {
    while (!stop) {
        ctx.keys().holdAllKeys();
        ctx.keys().releaseAllKeys();
        ctx.con.idleUntil(ctx.clock() + 100_h);
    }
}

TEST(KeyTraps, HeldKeyPressedThreeTimesRunsOnce) {
    Scenario s;
    int runs = 0;
    s.keys().setKeyHandler(1, [&] { ++runs; });
    s.keys().enableKey(1);
    s.keys().holdKey(1);
    s.press(F1).press(F1).press(F1);
    s.run([&](Context& c) {
        c.keys().pump();
        EXPECT_EQ(runs, 0);  // held: remembered, not run
        c.keys().enableKey(1);
    });
    EXPECT_EQ(runs, 1);
}

TEST(KeyTraps, DisabledPressGoesToTheBufferAsTwoCharacters) {
    Scenario s;
    int runs = 0;
    s.keys().setKeyHandler(2, [&] { ++runs; });
    s.press(F2).press('x');
    s.run([&](Context& c) {
        c.keys().pump();
        c.keys().enableKey(2);  // enabled after the press arrived: the press stays in the buffer
    });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(s.con.readKey(), F2);
    EXPECT_EQ(s.con.readKey(), KeyText("x"));
    EXPECT_EQ(s.con.readKey(), std::nullopt);
}

TEST(KeyTraps, HandlersNeverNestAndRunInArrivalOrder) {
    Scenario s;
    std::vector<std::string> log;
    bool stop = false;
    s.keys().setKeyHandler(3, [&] {
        log.push_back("3 begins");
        s.keys().serviceKeyEvents();  // a check point inside a handler runs nothing
        log.push_back("3 ends");
    });
    s.keys().setKeyHandler(1, [&] { log.push_back("1"); });
    s.keys().setKeyHandler(10, [&] {
        log.push_back("10");
        stop = true;
    });
    for (int n : {1, 3, 10}) s.keys().enableKey(n);
    s.at(secs(36001)).press(F3).press(F1).press(F3).at(secs(36002)).press(F10);
    s.run([&](Context& c) { pollingLoop(c, stop); });
    // F3 pressed again while its first press waits is not counted.
    EXPECT_EQ(log, (std::vector<std::string>{"3 begins", "3 ends", "1", "10"}));
}

TEST(KeyTraps, ReleaseReturnsAllKeysBeforeDeliveringSoADisableSticks) {
    Scenario s;
    int f9 = 0;
    s.keys().setKeyHandler(7, [&] { s.keys().disableKey(9); });
    s.keys().setKeyHandler(9, [&] { ++f9; });
    s.keys().enableKey(7);
    s.keys().enableKey(9);
    s.run([&](Context& c) {
        c.keys().holdAllKeys();
        s.at(c.clock()).press(F7).press(F9);
        c.keys().pump();
        c.keys().releaseAllKeys();
    });
    EXPECT_EQ(f9, 0);
    EXPECT_EQ(s.keys().state(9), TrapState::Disabled);
    EXPECT_EQ(s.keys().state(7), TrapState::Enabled);
}

// A press remembered by a held key is forgotten when the key is disabled: enabled again later
// (F9 once a race is left), the key must not run a press made before it was turned off, and
// the loop may sleep meanwhile. A press made after that runs as usual.
TEST(KeyTraps, DisablingAHeldKeyForgetsItsPress) {
    struct Case {
        const char* what;
        void (*hold)(Keyboard&);
        void (*release)(Keyboard&);
    };
    const Case cases[] = {
        {"held on its own", [](Keyboard& kb) { kb.holdKey(9); }, [](Keyboard&) {}},
        {"held with all keys", [](Keyboard& kb) { kb.holdAllKeys(); },
         [](Keyboard& kb) { kb.releaseAllKeys(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        int runs = 0;
        s.keys().setKeyHandler(9, [&] { ++runs; });
        s.keys().enableKey(9);
        s.run([&](Context& ctx) {
            Keyboard& kb = ctx.keys();
            c.hold(kb);
            s.at(ctx.clock()).press(F9);
            kb.pump();
            ASSERT_TRUE(kb.pressUndelivered());
            kb.disableKey(9);
            EXPECT_FALSE(kb.pressUndelivered());
            c.release(kb);
            EXPECT_EQ(kb.state(9), TrapState::Disabled);
            kb.enableKey(9);
            EXPECT_EQ(runs, 0);
            s.at(ctx.clock()).press(F9);
            kb.serviceKeyEvents();
        });
        EXPECT_EQ(runs, 1);
    }
}

TEST(KeyTraps, HeldPressesAreDeliveredInOrderOfArrivalNotByKeyNumber) {
    for (const std::vector<int>& order : {std::vector<int>{3, 1}, {1, 3}, {5, 1, 3}}) {
        Scenario s;
        std::vector<int> ran;
        for (int n : {1, 3, 5}) {
            s.keys().setKeyHandler(n, [&ran, n] { ran.push_back(n); });
            s.keys().enableKey(n);
        }
        s.run([&](Context& c) {
            c.keys().holdAllKeys();
            for (int n : order) s.at(c.clock()).press(keys::F(n));
            c.keys().pump();
            c.keys().releaseAllKeys();
        });
        EXPECT_EQ(ran, order);
    }
}

TEST(KeyTraps, OwnPressDuringItsHandlerRunsAfterIt) {
    Scenario s;
    int runs = 0;
    s.keys().setKeyHandler(5, [&] {
        ++runs;
        if (runs == 1) {
            s.at(s.ctx.clock()).press(F5).press(F5);
            s.keys().pump();
        }
    });
    s.keys().enableKey(5);
    s.at(secs(36001)).press(F5);
    bool stop = false;
    s.run([&](Context& c) { pollingLoop(c, stop); });
    EXPECT_EQ(runs, 2);
}

TEST(KeyTraps, FloodOfKeysIsBoundedAndLosesNoTrappedPress) {
    Scenario s;
    int runs = 0;
    s.keys().setKeyHandler(1, [&] { ++runs; });
    s.keys().enableKey(1);
    for (int i = 0; i < 5000; ++i) s.press('7');
    s.press(F1);
    s.run([&](Context& c) { c.con.idleUntil(c.clock() + 100_h); });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(s.keys().buffered(), Keyboard::kBufferCapacity);
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// Records what the keyboard tells an observer, with the handler runs in between.
struct TakenKeys : KeyObserver {
    std::vector<std::pair<KeyText, Hundredths>> taken;
    void keyTaken(const KeyText& key, Hundredths reading) override {
        taken.emplace_back(key, reading);
    }
};

TEST(KeyObserver, ToldOfEveryKeyTakenAtItsReadingAndOfNoneDropped) {
    Scenario s{secs(100)};
    TakenKeys observer;
    s.keys().setObserver(&observer);
    std::vector<std::size_t> toldBeforeRun;
    s.keys().setKeyHandler(1, [&] { toldBeforeRun.push_back(observer.taken.size()); });
    s.keys().enableKey(1);
    // F1 twice in one drain (the second is not counted), a disabled F2 and a digit into the
    // buffer; later F1 again, and two keys of which one is thrown away.
    s.at(secs(101)).press(F1).press(F1).press(F2).press('7');
    s.at(secs(102.5)).press(F1).press('a').press('b');
    s.run([&](Context& c) {
        c.con.idleUntil(secs(101.5));
        EXPECT_EQ(c.con.readKey(), F2);
        c.con.idleUntil(secs(103));
        c.keys().dropKey();  // '7' thrown away: not taken
        c.keys().readKey();
        c.keys().clearBuffer();
    });
    s.keys().setObserver(nullptr);
    using Taken = std::vector<std::pair<KeyText, Hundredths>>;
    EXPECT_EQ(observer.taken,
              (Taken{{F1, secs(101)}, {F2, secs(101)}, {F1, secs(102.5)}, {"a", secs(102.5)}}));
    EXPECT_EQ(toldBeforeRun,
              (std::vector<std::size_t>{1, 3}));  // each told just before its handler
}

}  // namespace
}  // namespace tvx::test
