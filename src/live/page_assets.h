#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace tvx {

// The files of the live page, compiled into the program (embed_page.cmake makes their
// table at build time from src/live/page/): a request can name only these.
struct PageAsset {
    std::string_view path;         // the request path that answers with it, e.g. "/page.js"
    std::string_view contentType;  // with its character set
    std::string_view bytes;
};
std::span<const PageAsset> pageAssets();

}  // namespace tvx
