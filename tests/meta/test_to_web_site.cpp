// The game's links: only web addresses reach the browser, and one reaches it as a single
// argument of xdg-open, untouched by any shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "meta/ui/to_web_site.h"
#include "meta_fixture.h"

namespace qb {
namespace {

// Follows a link through three stages: the IsWebAddress check, ToWebSite choosing a configured
// link and handing it to an injected opener, and OpenInSystemBrowser starting xdg-open. The first
// two run without starting a process; the last puts a script of that name first in PATH and reads
// back the arguments it received.
struct AddressCase {
    const char* address;
    bool web;
};

class WebAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddress, OnlyPlainHttpAddressesPass) {
    EXPECT_EQ(IsWebAddress(GetParam().address), GetParam().web) << GetParam().address;
}

// Characters such as ; & $ ( ) do not disqualify an address, since no shell interprets it. Other
// schemes, a leading dash, spaces, quotes and line breaks do.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAddress,
    ::testing::Values(AddressCase{"https://store.example.org/apps/q", true},
                      AddressCase{"http://example.org/?a=1&b=2;c=$(id)", true}, AddressCase{"", false},
                      AddressCase{"file:///etc/passwd", false}, AddressCase{"javascript:alert(1)", false},
                      AddressCase{"--help", false}, AddressCase{"https://a.org/x y", false},
                      AddressCase{"https://a.org/\"x", false}, AddressCase{"https://a.org/\nrm", false},
                      AddressCase{"https://a.org/'x'", false}),
    [](const auto& info) {
        // The address's letters and digits, which is enough to tell the cases apart.
        std::string name = info.param.web ? "Web_" : "Refused_";
        // Test names may hold just letters, digits and underscores. The cast is needed because
        // isalnum is undefined for negative char values.
        for (const char* c = info.param.address; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        // The index keeps names unique: the addresses ending in "x and 'x' both reduce to
        // httpsaorgx.
        return name + "_" + std::to_string(info.index);
    });

TEST(ToWebSite, ALinkOfTheDataGoesToTheOpenerAndABadOneDoesNot) {
    MetaUiOptions options;
    // Site picks a link by position: google_play gets the third, vwk_home the second, which fails
    // the address check and never reaches the opener.
    options.links = {"https://social.example.org/q", "not a link", "https://store.example.org/q"};
    std::vector<std::string> opened;
    ToWebSite::Opener opener = [&](const std::string& a) {
        opened.push_back(a);
        return true;
    };
    ToWebSite site(options, opener);
    EXPECT_FALSE(site.GoToTheSite()) << "no link yet";
    site.GetLink(Site::google_play);
    EXPECT_TRUE(site.GoToTheSite());
    site.GetLink(Site::vwk_home);
    EXPECT_FALSE(site.GoToTheSite());
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example.org/q"});
}

TEST(ToWebSite, TheSystemBrowserGetsTheAddressAsOneArgument) {
    test::TempDir dir;
    const auto out = dir.path() / "argv.txt";
    const auto script = dir.path() / "xdg-open";
    {
        // The inner scope closes the file before it is run; Linux refuses to execute a file that
        // is open for writing.
        std::ofstream s(script);
        // The script records its argument count and first argument in a temporary file, then
        // renames it, so the loop below cannot read a half-written result.
        s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << out.string() << ".tmp\"\nmv \"" << out.string()
          << ".tmp\" \"" << out.string() << "\"\n";
    }
    chmod(script.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Placed in front, the directory wins over an installed xdg-open. PATH belongs to the whole
    // process, so it is restored before an ASSERT can leave the test.
    setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
    const std::string address = "https://example.org/a;b&c=$(touch%20x)|d";
    const bool started = ToWebSite::OpenInSystemBrowser(address);
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    std::string got;
    // The browser call does not wait for the script to finish, so the result is polled for up to
    // 400 * 50 ms = 20 s.
    for (int i = 0; i < 400 && got.empty(); ++i) {
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        got = ss.str();
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The leading 1 shows that the address arrived as a single argument, and the rest that no
    // character was changed.
    EXPECT_EQ(got, "1|" + address);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
    EXPECT_FALSE(ToWebSite::OpenInSystemBrowser("-x https://example.org"));
}

}  // namespace
}  // namespace qb
