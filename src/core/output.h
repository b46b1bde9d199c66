#pragma once
#include <string>
#include <string_view>

#include "core/text_sink.h"

namespace tvx {

// The output operations, written once for the screen page and the report files alike.
void writeText(TextSink& out, std::string_view text);   // no line end
void writeLine(TextSink& out, std::string_view text);   // text, then a line end
void writeZoned(TextSink& out, std::string_view text);  // text, then on to the next 14-column zone
void writeNumber(TextSink& out, double x);              // plain number form and one blank
void writeUsing(TextSink& out, std::string_view pattern, double x);  // pattern with its # field

// Plain number form: a blank (or "-"), at most 7 significant digits, no trailing zeros,
// no zero before the point (".5").
std::string numberText(double x);
// The pattern with its numeric field filled in, as writeUsing writes it.
std::string usingText(std::string_view pattern, double x);

}  // namespace tvx
