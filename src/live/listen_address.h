#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One address of a network the machine is on.
struct NetworkAddress {
    std::string network;  // the interface's name, e.g. wlan0
    std::string address;  // numeric IPv4 or IPv6
    bool loopback = false;
};

// The addresses of the machine's networks that are up (getifaddrs), IPv6 link-local ones
// left out (no phone opens them without the interface's name).
std::vector<NetworkAddress> machineAddresses();

// Where the page can be opened, the address to show in the QR code first. A listener on one
// address is opened there; one on every address (0.0.0.0, or :: for IPv6) on each of the
// machine's networks of that family, those beyond the machine (not loopback) first, each
// with its network's name.
struct PageAddress {
    std::string url;
    std::string network;  // empty for a listener on one address
};
std::vector<PageAddress> pageAddresses(const std::string& address, unsigned port,
                                       const std::vector<NetworkAddress>& networks);

}  // namespace tvx
