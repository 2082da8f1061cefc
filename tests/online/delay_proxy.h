// A TCP relay on loopback that holds every chunk a client sends for a random time before passing
// it on to the real server: requests arrive late and, across connections, out of the order they
// were sent in, as on a slow mobile network.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qb::testing {

// One thread accepts connections, and each connection gets two pump threads, one for each
// direction. The mutex guards the socket list, the pump list and the random generator, which these
// threads share. The destructor ends and joins them all.
class DelayProxy {
public:
    DelayProxy(int upstreamPort, double maxDelaySeconds, uint32_t seed)
        : upstream_(upstreamPort), maxDelay_(maxDelaySeconds), random_(seed) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the system choose a free port, which getsockname reads back below.
        sockaddr_in a = Loopback(0);
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 64) != 0)
            throw std::runtime_error("delay proxy: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the listening socket and the port are set.
        accepter_ = std::thread([this] { Accept(); });
    }

    ~DelayProxy() {
        // The order matters: shutting down the listening socket wakes the blocked accept, and once
        // the accepter is joined no more sockets or pumps can be added.
        stopping_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        accepter_.join();
        {
            std::lock_guard lock(mutex_);
            // Shutdown makes blocked reads return. The descriptors are closed only after the
            // joins, so a number can't be reused while a pump still holds it.
            for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : pumps_) t.join();
        for (int fd : sockets_) ::close(fd);
    }

    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    void Accept() {
        while (!stopping_) {
            int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) return;
            int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback(upstream_);
            // When the real server can't be reached, only this client is dropped and accepting
            // goes on.
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                if (server >= 0) ::close(server);
                continue;
            }
            std::lock_guard lock(mutex_);
            sockets_.push_back(client);
            sockets_.push_back(server);
            // Requests are delayed, replies pass at once.
            pumps_.emplace_back([this, client, server] { Pump(client, server, true); });
            pumps_.emplace_back([this, client, server] { Pump(server, client, false); });
        }
    }

    double NextDelay() {
        // The generator is not safe to share between threads. The lock covers the draw only, and
        // the sleep happens in Pump without it.
        std::lock_guard lock(mutex_);
        return std::uniform_real_distribution<double>(0, maxDelay_)(random_);
    }

    // Copies one direction until the sender closes, then shuts only the write half, so the
    // opposite direction can still finish.
    void Pump(int from, int to, bool delayed) {
        char buffer[16 * 1024];
        for (;;) {
            ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n <= 0) break;
            // Nothing more is read during the sleep, so chunks of one connection keep their order
            // and only separate connections overtake each other.
            if (delayed) std::this_thread::sleep_for(std::chrono::duration<double>(NextDelay()));
            for (ssize_t off = 0; off < n;) {
                // send may take only part of the chunk, hence the loop. MSG_NOSIGNAL turns a
                // closed peer into an error instead of a signal that would end the process.
                ssize_t w = ::send(to, buffer + off, size_t(n - off), MSG_NOSIGNAL);
                if (w <= 0) return;
                off += w;
            }
        }
        ::shutdown(to, SHUT_WR);
    }

    int upstream_;
    double maxDelay_;
    std::mt19937 random_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread accepter_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> pumps_;
};

}  // namespace qb::testing
