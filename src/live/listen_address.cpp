/*
 * Turns the text of a listen option into a numeric address and port, and turns a listening address
 * back into the URLs a browser can open. Parsing looks up no names: a host passes only if
 * inet_pton reads it. For a wildcard listener, the list of interface addresses is passed into the
 * URL builder, which itself asks the system nothing. IPv6 addresses are held without brackets
 * throughout, and the brackets are put back only when a URL is written.
 */
#include "live/listen_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <charconv>
#include <memory>

namespace tvx {

namespace {

bool isIpv4(const std::string& text) {
    in_addr a{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool isIpv6(const std::string& text) {
    in6_addr a{};
    return ::inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

Error refused(std::string_view text, const std::string& why) {
    return Error{Fault::NotAListenAddress, std::string(text), why};
}

}  // namespace

Result<ListenAddress> parseListenAddress(std::string_view text) {
    std::string host;
    std::string_view portText;
    bool hasPort = false;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return refused(text, "its '[' is not closed");
        host = std::string(text.substr(1, close - 1));
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return refused(text, "a port follows the address after ':'");
            portText = rest.substr(1);
            hasPort = true;
        }
        if (!isIpv6(host)) return refused(text, "the part in brackets is no IPv6 address");
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon != std::string_view::npos && text.find(':') == colon) {
            host = std::string(text.substr(0, colon));
            portText = text.substr(colon + 1);
            hasPort = true;
        } else {
            host = std::string(text);
        }
        // ":9000" leaves the host empty and so gets the default address with port 9000; an empty
        // text gets both defaults.
        if (host.empty()) host = std::string(kDefaultListenAddress);
        if (isIpv6(host)) {
            // A bare IPv6 address, without a port.
        } else if (!isIpv4(host)) {
            return refused(text,
                           "give a numeric IPv4 address (e.g. 0.0.0.0) or an IPv6 address "
                           "in brackets");
        }
    }
    ListenAddress l;
    l.address = host;
    // Without a port in the text, the default from ListenAddress stays.
    if (hasPort) {
        unsigned port = 0;
        auto [end, error] =
            std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // from_chars stops at the first character that is no digit, so "80x" is caught by `end`
        // and "70000" by the range. A colon with nothing after it is refused too.
        if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
            port > 65535)
            return refused(text, "the port is a number from 0 to 65535");
        l.port = port;
    }
    return l;
}

std::string pageUrl(const std::string& address, unsigned port) {
    // Only IPv6 addresses contain a colon; without brackets theirs would run into the port's.
    const bool v6 = address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

std::vector<NetworkAddress> machineAddresses() {
    std::vector<NetworkAddress> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    // Frees the list on every way out; the names and addresses are copied into strings before
    // that.
    std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, ::freeifaddrs);
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
            if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) continue;
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        } else {
            continue;
        }
        found.push_back({i->ifa_name, text, (i->ifa_flags & IFF_LOOPBACK) != 0});
    }
    return found;
}

std::vector<PageAddress> pageAddresses(const std::string& address, unsigned port,
                                       const std::vector<NetworkAddress>& networks) {
    const bool anyV4 = address == "0.0.0.0";
    const bool anyV6 = address == "::";
    if (!anyV4 && !anyV6) return {{pageUrl(address, port), ""}};
    std::vector<PageAddress> beyond, loopback;
    for (const NetworkAddress& n : networks) {
        const bool v6 = n.address.find(':') != std::string::npos;
        if (v6 != anyV6) continue;
        (n.loopback ? loopback : beyond).push_back({pageUrl(n.address, port), n.network});
    }
    // Each group keeps the order of `networks`: lo, then wlan0, comes out as wlan0, then lo.
    beyond.insert(beyond.end(), loopback.begin(), loopback.end());
    // No network of that family up: this machine's own address still opens it.
    if (beyond.empty()) beyond.push_back({pageUrl(anyV6 ? "::1" : "127.0.0.1", port), ""});
    return beyond;
}

}  // namespace tvx
