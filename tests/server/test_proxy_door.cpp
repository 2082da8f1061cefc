// Who a client is, as the server counts it: the peer, or the address the load balancer's PROXY
// protocol header names on the listener meant for it, never a header the client writes. One
// address can hold only so many connections, so it cannot shut the others out.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "server_fixture.h"

namespace qb::server::testing {
namespace {

// A PROXY protocol v2 header: PROXY over TCP/IPv4 from `source`, or LOCAL when source is null.
std::string ProxyHeader(const char* source) {
    std::string h("\x0D\x0A\x0D\x0A\x00\x0D\x0A\x51\x55\x49\x54\x0A", 12);
    if (!source) {
        h += std::string("\x20\x00\x00\x00", 4);
        return h;
    }
    h += std::string("\x21\x11\x00\x0C", 4);
    in_addr src{}, dst{};
    ::inet_pton(AF_INET, source, &src);
    ::inet_pton(AF_INET, "127.0.0.1", &dst);
    h.append(reinterpret_cast<const char*>(&src), 4);
    h.append(reinterpret_cast<const char*>(&dst), 4);
    h += std::string("\x9C\x40\x01\xBB", 4);  // ports 40000 and 443
    return h;
}

const char* const kTime = "GET /v1/time HTTP/1.1\r\nHost: x\r\n\r\n";

class ProxyDoorTest : public ServerTest {
protected:
    ServerOptions Options() override {
        ServerOptions options = ServerTest::Options();
        options.proxy_port = 0;
        options.trusted_proxies = {"127.0.0.1"};
        options.http.address_rate = 0.01;  // a burst of 3 requests per address, then 429
        options.http.address_burst = 3;
        options.http.max_connections_per_address = 4;
        options.http.request_timeout = std::chrono::milliseconds(1500);
        return options;
    }

    // Status of one request on a fresh connection to the proxy port, after `header`.
    int ViaProxy(const std::string& header, const std::string& request = kTime) {
        RawConnection c(server_->ProxyPort(), 5);
        if (!c.Ok() || !c.Send(header + request)) return -1;
        return RawConnection::Status(c.ReadAnswer());
    }
};

TEST_F(ProxyDoorTest, TheProxyHeaderNamesTheClientAndNoForwardedHeaderDoes) {
    // Each address the proxy names has its own limit.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ViaProxy(ProxyHeader("203.0.113.7")), 200) << i;
    EXPECT_EQ(ViaProxy(ProxyHeader("203.0.113.7")), 429);
    EXPECT_EQ(ViaProxy(ProxyHeader("203.0.113.8")), 200);
    // The proxy speaking for itself (its health checks) counts as its own address.
    EXPECT_EQ(ViaProxy(ProxyHeader(nullptr)), 200);

    // On the plain port a forwarded-for header changes nothing, even from the trusted proxy's
    // address: every request counts as the peer's.
    int port = server_->Port();
    int refused = 0;
    for (int i = 0; i < 6; ++i) {
        std::string request = "GET /v1/time HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100." +
                              std::to_string(i) + "\r\nConnection: close\r\n\r\n";
        if (RawConnection::Status(Exchange(port, request)) == 429) ++refused;
    }
    EXPECT_GE(refused, 3);
}

TEST_F(ProxyDoorTest, TheProxyPortAnswersNothingWithoutAValidHeader) {
    const std::string cases[] = {
        "",                                                // plain HTTP
        "PROXY TCP4 203.0.113.7 127.0.0.1 40000 443\r\n",  // version 1 is not taken
        std::string("\x0D\x0A\x0D\x0A\x00\x0D\x0A\x51\x55\x49\x54\x0A\x31\x11\x00\x0C", 16),  // version 3
        std::string("\x0D\x0A\x0D\x0A\x00\x0D\x0A\x51\x55\x49\x54\x0A\x21\x11\xff\xff", 16),  // too long
        std::string("\x0D\x0A\x0D\x0A\x00\x0D\x0A\x51\x55\x49\x54\x0A\x21\x12\x00\x0C", 16) +
            std::string(12, '\0'),  // UDP
    };
    for (const auto& header : cases) {
        RawConnection c(server_->ProxyPort(), 5);
        ASSERT_TRUE(c.Ok());
        c.Send(header + kTime);
        EXPECT_EQ(c.ReadAnswer(), "") << "header of " << header.size() << " bytes";
    }
    // A header that never comes is given up on at the request deadline, like a slow request.
    RawConnection silent(server_->ProxyPort(), 10);
    ASSERT_TRUE(silent.Ok());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.ClosedByPeer());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_EQ(ViaProxy(ProxyHeader("203.0.113.9")), 200);
}

TEST_F(ProxyDoorTest, OneAddressHoldsOnlyItsShareOfConnections) {
    // Four idle connections from 127.0.0.2 take its share; the fifth is closed at once, while
    // 127.0.0.3 is served.
    std::vector<RawConnection> held;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(server_->Port(), 5, "127.0.0.2");
        ASSERT_TRUE(held.back().Ok());
    }
    RawConnection fifth(server_->Port(), 5, "127.0.0.2");
    ASSERT_TRUE(fifth.Ok());
    EXPECT_TRUE(fifth.ClosedByPeer());
    RawConnection other(server_->Port(), 5, "127.0.0.3");
    ASSERT_TRUE(other.Send(kTime));
    EXPECT_EQ(RawConnection::Status(other.ReadAnswer()), 200);

    // Behind the proxy the share is the named client's, not the proxy's.
    std::vector<RawConnection> proxied;
    for (int i = 0; i < 4; ++i) {
        proxied.emplace_back(server_->ProxyPort(), 5);
        ASSERT_TRUE(proxied.back().Send(ProxyHeader("203.0.113.20")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawConnection over(server_->ProxyPort(), 5);
    over.Send(ProxyHeader("203.0.113.20"));
    EXPECT_TRUE(over.ClosedByPeer());
    EXPECT_EQ(ViaProxy(ProxyHeader("203.0.113.21")), 200);

    // A connection that ends gives its place back.
    held.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawConnection again(server_->Port(), 5, "127.0.0.2");
    ASSERT_TRUE(again.Send(kTime));
    EXPECT_EQ(RawConnection::Status(again.ReadAnswer()), 200);
}

class UntrustedProxyTest : public ServerTest {
protected:
    ServerOptions Options() override {
        ServerOptions options = ServerTest::Options();
        options.proxy_port = 0;
        options.trusted_proxies = {"10.9.9.9"};
        return options;
    }
};

TEST_F(UntrustedProxyTest, APeerThatIsNotTheProxyIsClosedOnTheProxyPort) {
    RawConnection c(server_->ProxyPort(), 5);
    ASSERT_TRUE(c.Ok());
    c.Send(ProxyHeader("203.0.113.7") + kTime);
    EXPECT_EQ(c.ReadAnswer(), "");
    EXPECT_EQ(RawConnection::Status(Exchange(server_->Port(), kTime)), 200);
}

}  // namespace
}  // namespace qb::server::testing
