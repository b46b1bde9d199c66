#pragma once
#include <string>
#include <string_view>

#include "core/exact_number.h"
#include "core/text_sink.h"

namespace tvx {

// The output operations, written once for the screen page and the report files alike.
void writeText(TextSink& out, std::string_view text);   // no line end
void writeLine(TextSink& out, std::string_view text);   // text, then a line end
void writeZoned(TextSink& out, std::string_view text);  // text, then on to the next 14-column zone
void writeNumber(TextSink& out, double x);              // plain number form and one blank
// The pattern with its # field; the number is rounded from its exact value, halves away from
// zero, so an exact quotient such as a speed of 28.125 gives 28.13.
void writeUsing(TextSink& out, std::string_view pattern, double x);
void writeUsing(TextSink& out, std::string_view pattern, const Ratio& x);

// Plain number form: a blank (or "-"), at most 7 significant digits, no trailing zeros,
// no zero before the point (".5"). Numbers are written the same way whatever the locale.
std::string numberText(double x);
// The pattern with its numeric field filled in, as writeUsing writes it.
std::string usingText(std::string_view pattern, double x);
std::string usingText(std::string_view pattern, const Ratio& x);

}  // namespace tvx
