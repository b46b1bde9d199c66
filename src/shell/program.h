#pragma once
#include <string>
#include <string_view>

#include "core/text_sink.h"
#include "shell/main_menu.h"

namespace tvx {

// The main menu's activities: the three formats, their reports and the information pages.
MenuActions programActions();

// The report text of each format, by the tag of the format entered last: the same text key 8
// saves through the format's own writer, for the command line to write a kept session's
// under the name given.
struct ReportWriter {
    std::string_view modeTag;
    void (*write)(Context& ctx, TextSink& out);
    std::string (*html)(Context& ctx);  // the report as the HTML page
};
// Nothing for a tag that names no format.
const ReportWriter* reportWriterFor(std::string_view modeTag);

}  // namespace tvx
