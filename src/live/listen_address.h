#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tvx {

// Where --serve listens: by default 127.0.0.1, port 8470.
constexpr std::string_view kDefaultListenAddress = "127.0.0.1";
constexpr unsigned kDefaultListenPort = 8470;

struct ListenAddress {
    std::string address;  // numeric IPv4, or IPv6 without its brackets
    unsigned port = kDefaultListenPort;
};

// ADDRESS, ADDRESS:PORT, [IPV6] or [IPV6]:PORT; PORT alone as :PORT. Port 0 lets the system
// choose one.
Result<ListenAddress> parseListenAddress(std::string_view text);

// The address to open, as printed at start: http://ADDRESS:PORT/.
std::string pageUrl(const std::string& address, unsigned port);

}  // namespace tvx
