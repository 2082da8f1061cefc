// Bytes on a socket, for requests no well-behaved client library would send.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace qb::server::testing {

class RawConnection {
public:
    // source: the local address to connect from (any of 127.0.0.0/8 is this machine), so a test
    // can be several clients.
    explicit RawConnection(int port, int timeout_seconds = 20, const char* source = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        timeval tv{timeout_seconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (source) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &local.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    RawConnection(RawConnection&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

    bool Ok() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Sends as much as the peer takes; false once it stops taking (it answered and closed).
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Reads one answer: its status line, headers and a Content-Length body. Empty when the
    // connection closed (or timed out) first.
    std::string ReadAnswer() {
        std::string data;
        char chunk[4096];
        size_t header_end = std::string::npos;
        size_t want = std::string::npos;
        for (;;) {
            if (header_end == std::string::npos) {
                header_end = data.find("\r\n\r\n");
                if (header_end != std::string::npos) {
                    want = header_end + 4 + ContentLength(data.substr(0, header_end));
                }
            }
            if (want != std::string::npos && data.size() >= want) return data.substr(0, want);
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return want == std::string::npos ? std::string() : data;
            data.append(chunk, static_cast<size_t>(n));
        }
    }

    // True when the server closed the connection (an orderly end or a reset) before the timeout.
    bool ClosedByPeer() {
        char c;
        ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // The same without waiting: true when the close (or a reset) is already here.
    bool ClosedNow() {
        char c;
        ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    static int Status(const std::string& answer) {
        if (answer.compare(0, 5, "HTTP/") != 0) return -1;
        size_t sp = answer.find(' ');
        return sp == std::string::npos ? -1 : std::atoi(answer.c_str() + sp + 1);
    }

    static std::string Header(const std::string& answer, const std::string& name) {
        std::string lower = Lower(answer.substr(0, answer.find("\r\n\r\n")));
        size_t at = lower.find("\r\n" + Lower(name) + ":");
        if (at == std::string::npos) return {};
        size_t start = at + 3 + name.size();
        size_t end = answer.find("\r\n", start);
        std::string value = answer.substr(start, end - start);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        return value;
    }

    static std::string Body(const std::string& answer) {
        size_t at = answer.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : answer.substr(at + 4);
    }

private:
    static std::string Lower(std::string s) {
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    static size_t ContentLength(const std::string& head) {
        std::string v = Header(head + "\r\n\r\n", "Content-Length");
        return v.empty() ? 0 : static_cast<size_t>(std::stoul(v));
    }

    int fd_ = -1;
};

// One request on a fresh connection; the answer's status, or -1 when none came.
inline std::string Exchange(int port, std::string_view request) {
    RawConnection c(port);
    if (!c.Ok()) return {};
    c.Send(request);  // the server may answer and stop reading before all of it is sent
    return c.ReadAnswer();
}

}  // namespace qb::server::testing
