#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/terminal.h"

namespace tvx {

constexpr Hundredths kHundredthsPerDay = std::chrono::days{1};

// Calendar arithmetic on dates (proleptic Gregorian, years 1..9999).
bool isValidDate(CalendarDate date);
long daysBetween(CalendarDate from, CalendarDate to);  // to - from, for valid dates
CalendarDate addDays(CalendarDate date, long days);
std::string dateText(CalendarDate date);                       // YYYY-MM-DD
std::optional<CalendarDate> parseDate(std::string_view text);  // YYYY-MM-DD, a valid date

// A terminal whose clock counts from the midnight of an earlier date: the readings of a
// session recovered from an earlier day carry on in that session's frame. Until rebased it
// passes everything through unchanged.
class ClockFrame : public Terminal {
public:
    explicit ClockFrame(Terminal& inner) : inner_(inner) {}

    // Reading 0 becomes the midnight of `origin`, which must be the inner terminal's start
    // date or up to 400 days before it; false (and nothing changed) otherwise.
    bool rebase(CalendarDate origin);
    Hundredths offset() const { return offset_; }

    Hundredths clock() override { return inner_.clock() + offset_; }
    CalendarDate startDate() override;
    std::optional<KeyText> waitKey(Hundredths until) override {
        return inner_.waitKey(until - offset_);
    }
    void show(const Page& page) override { inner_.show(page); }
    void bell() override { inner_.bell(); }

private:
    Terminal& inner_;
    Hundredths offset_{};
    std::optional<CalendarDate> origin_;
};

}  // namespace tvx
