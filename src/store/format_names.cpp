#include "store/format_names.h"

#include <algorithm>

namespace tvx {

namespace {

FormatNames& current() {
    static FormatNames formats;
    return formats;
}

}  // namespace

void useFormatNames(FormatNames formats) { current() = formats; }

bool isFormatName(std::string_view name) {
    return std::ranges::find(current().names, name) != current().names.end();
}

std::vector<JournalSummary::Kart> kartsOf(const SessionState& state, std::string_view format) {
    if (!current().karts || !isFormatName(format)) return {};
    return current().karts(state, format);
}

}  // namespace tvx
