// A bounded pool of connections to a database or cache. A caller leases one for the length of a
// call: an idle one when there is one, a new one while fewer than the limit are open, or it waits
// for one to come back. A connection that failed is closed rather than handed to the next caller.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qb::server {

template <class Connection>
class ConnectionPool {
public:
    using Connect = std::function<std::unique_ptr<Connection>()>;
    // Asked as a lease ends whether its connection may serve again; absent: always.
    using Reusable = std::function<bool(const Connection&)>;

    static constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

    // limit: how many may be open at once (at least one). connect opens a new one and may throw;
    // the throw reaches the caller that asked for the lease and frees its place.
    explicit ConnectionPool(size_t limit, Connect connect, Reusable reusable = {})
        : limit_(limit < 1 ? 1 : limit), connect_(std::move(connect)), reusable_(std::move(reusable)) {}
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    class Lease {
    public:
        explicit Lease(ConnectionPool& pool) : pool_(pool) {
            std::unique_lock lock(pool_.mutex_);
            pool_.returned_.wait(lock, [&] { return !pool_.idle_.empty() || pool_.open_ < pool_.limit_; });
            if (!pool_.idle_.empty()) {
                conn_ = std::move(pool_.idle_.back());
                pool_.idle_.pop_back();
                return;
            }
            ++pool_.open_;
            lock.unlock();
            try {
                conn_ = pool_.connect_();
            } catch (...) {
                pool_.Forget();
                throw;
            }
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (!conn_) return;
            if (pool_.reusable_ && !pool_.reusable_(*conn_)) {
                Discard();
                return;
            }
            std::lock_guard lock(pool_.mutex_);
            pool_.idle_.push_back(std::move(conn_));
            pool_.returned_.notify_one();
        }

        Connection& operator*() { return *conn_; }
        Connection* operator->() { return conn_.get(); }
        // Closes the connection now instead of returning it.
        void Discard() {
            if (!conn_) return;
            conn_.reset();
            pool_.Forget();
        }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> conn_;
    };

    // Closes every idle connection; leased ones still come back.
    void CloseIdle() {
        std::vector<std::unique_ptr<Connection>> closing;
        {
            std::lock_guard lock(mutex_);
            closing.swap(idle_);
            open_ -= closing.size();
        }
        returned_.notify_all();
    }

private:
    void Forget() {
        std::lock_guard lock(mutex_);
        --open_;
        returned_.notify_one();
    }

    const size_t limit_;
    Connect connect_;
    Reusable reusable_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    size_t open_ = 0;  // idle plus leased
};

}  // namespace qb::server
