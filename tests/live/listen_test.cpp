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
