// Starts the same work on several threads at once, for the tests of what racing requests do.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace qb::server::testing {

// Runs work(i) for i in [0, threads) on threads released together; returns when all are done.
template <class F>
void RunTogether(int threads, F&& work) {
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            work(i);
        });
    go = true;
    for (auto& t : pool) t.join();
}

}  // namespace qb::server::testing
