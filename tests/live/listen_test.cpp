// Where --serve listens: the words of --listen and their pairing with --serve.
#include <gtest/gtest.h>

#include "live/listen_address.h"
#include "shell/command_line.h"

namespace tvx::test {
namespace {

TEST(ListenAddress, TheWordsGiveAnAddressAndPortOrSayWhyNot) {
    struct Case {
        const char* text;
        const char* address;  // "" when refused
        unsigned port;
        const char* url;
    };
    const Case cases[] = {
        {"", "127.0.0.1", 8470, "http://127.0.0.1:8470/"},
        {"0.0.0.0", "0.0.0.0", 8470, "http://0.0.0.0:8470/"},
        {"192.168.1.20:8080", "192.168.1.20", 8080, "http://192.168.1.20:8080/"},
        {":9000", "127.0.0.1", 9000, "http://127.0.0.1:9000/"},
        {"127.0.0.1:0", "127.0.0.1", 0, ""},
        {"[::1]:8471", "::1", 8471, "http://[::1]:8471/"},
        {"[::]", "::", 8470, "http://[::]:8470/"},
        {"::1", "::1", 8470, "http://[::1]:8470/"},
        {"localhost", "", 0, ""},  // names are not looked up
        {"127.0.0.1:", "", 0, ""},
        {"127.0.0.1:65536", "", 0, ""},
        {"127.0.0.1:80x", "", 0, ""},
        {"127.0.0.1:-1", "", 0, ""},
        {"256.0.0.1", "", 0, ""},
        {"[::1", "", 0, ""},
        {"[::1]8470", "", 0, ""},
        {"[127.0.0.1]:80", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<ListenAddress> parsed = parseListenAddress(c.text);
        if (*c.address == '\0') {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().fault, Fault::NotAListenAddress);
            const std::string said = parsed.error().text();
            EXPECT_EQ(said.find("'" + std::string(c.text) + "' is no listening address: "), 0U)
                << said;
            continue;
        }
        ASSERT_TRUE(parsed) << parsed.error().text();
        const ListenAddress& l = *parsed;
        EXPECT_EQ(l.address, c.address);
        EXPECT_EQ(l.port, c.port);
        if (*c.url) {
            EXPECT_EQ(pageUrl(l.address, l.port), c.url);
        }
    }
}

TEST(ListenAddress, EveryAddressListensOnEachNetworkTheOneBeyondTheMachineFirst) {
    const std::vector<NetworkAddress> networks = {
        {"lo", "127.0.0.1", true},        {"eth0", "10.0.0.7", false},
        {"wlan0", "192.168.1.20", false}, {"lo", "::1", true},
        {"wlan0", "2001:db8::20", false},
    };
    using Lines = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* address;
        std::vector<NetworkAddress> networks;
        Lines expected;  // url and network; the first goes in the QR code
    };
    const Case cases[] = {
        {"0.0.0.0",
         networks,
         {{"http://10.0.0.7:8470/", "eth0"},
          {"http://192.168.1.20:8470/", "wlan0"},
          {"http://127.0.0.1:8470/", "lo"}}},
        {"::", networks, {{"http://[2001:db8::20]:8470/", "wlan0"}, {"http://[::1]:8470/", "lo"}}},
        // Only the loopback is up: that is what there is to open.
        {"0.0.0.0", {networks[0], networks[3]}, {{"http://127.0.0.1:8470/", "lo"}}},
        {"0.0.0.0", {}, {{"http://127.0.0.1:8470/", ""}}},
        // One address: that one, whatever the networks.
        {"192.168.1.20", networks, {{"http://192.168.1.20:8470/", ""}}},
        {"127.0.0.1", networks, {{"http://127.0.0.1:8470/", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Lines got;
        for (const PageAddress& a : pageAddresses(c.address, 8470, c.networks))
            got.emplace_back(a.url, a.network);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ListenAddress, TheMachinesOwnNetworksIncludeItsLoopback) {
    bool loopback = false;
    for (const NetworkAddress& n : machineAddresses()) {
        EXPECT_FALSE(n.address.starts_with("fe80:")) << n.address;  // no phone opens it
        if (n.address == "127.0.0.1") loopback = n.loopback;
    }
    EXPECT_TRUE(loopback);
}

TEST(ListenAddress, ListenGoesWithServeOnly) {
    auto parse = [](const std::vector<std::string>& words) {
        std::vector<std::string> args{"torvanex"};
        args.insert(args.end(), words.begin(), words.end());
        return parseCommandLine(args);
    };
    const CommandLine served = parse({"--listen", "0.0.0.0:80", "--serve"});
    EXPECT_EQ(served.action, CommandAction::Serve);
    EXPECT_EQ(served.listen.value_or(""), "0.0.0.0:80");
    EXPECT_FALSE(parse({"--serve"}).listen.has_value());
    const CommandLine published = parse({"--serve", "--publish", "http://h/pub"});
    EXPECT_EQ(published.action, CommandAction::Serve);
    EXPECT_EQ(published.publish.value_or(""), "http://h/pub");
    EXPECT_FALSE(served.publish.has_value());
    struct Refused {
        std::vector<std::string> words;
        const char* text;
    };
    const Refused refused[] = {
        {{"--listen", "0.0.0.0"}, "torvanex: option '--listen' goes with '--serve'\n"},
        {{"--sessions", "--listen", "0.0.0.0"},
         "torvanex: option '--listen' goes with '--serve'\n"},
        {{"--serve", "--listen"}, "torvanex: option '--listen' needs ADDRESS[:PORT]\n"},
        {{"--serve", "--listen", "a", "--listen", "b"},
         "torvanex: option '--listen' is given twice\n"},
        {{"--publish", "http://h/pub"}, "torvanex: option '--publish' goes with '--serve'\n"},
        {{"--serve", "--publish"}, "torvanex: option '--publish' needs URL\n"},
        {{"--serve", "--publish", "a", "--publish", "b"},
         "torvanex: option '--publish' is given twice\n"},
        {{"--serve", "--sessions"},
         "torvanex: option '--sessions' cannot be given with '--serve'\n"},
    };
    for (const Refused& r : refused) {
        const CommandLine got = parse(r.words);
        EXPECT_EQ(got.action, CommandAction::UsageError);
        EXPECT_EQ(got.exitStatus, kUsageExitStatus);
        EXPECT_EQ(got.text, std::string(r.text) + "Try 'torvanex --help'.\n");
    }
}

}  // namespace
}  // namespace tvx::test
