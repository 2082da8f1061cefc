// Asynchronous operations of the online layer. A Task starts at once and runs on the main loop
// up to its first wait; network replies and "check again next frame" waits come back through
// MainLoop::Post, so every step of every operation runs on the world's thread.
//
// A Task can be awaited from another Task, or from an engine::Routine (it then resumes in the
// first frame after the Task completed, as the engine's own waits do). A Task nobody awaits
// still runs to its end.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/routine.h"
#include "engine/world.h"

namespace qb::online {

// Work posted to one world's thread. Close() turns later posts into no-ops, so replies that
// arrive after the online layer is gone do not touch it.
class MainLoop {
public:
    explicit MainLoop(engine::World& world) : shared_(std::make_shared<Shared>()) { shared_->world = &world; }

    void Post(std::function<void()> work) const {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->world) return;
        std::weak_ptr<Shared> weak = shared_;
        shared_->world->Post([weak, work = std::move(work)] {
            auto s = weak.lock();
            if (!s) return;
            {
                std::lock_guard lock(s->mutex);
                if (!s->world) return;
            }
            work();
        });
    }
    void Close() const {
        std::lock_guard lock(shared_->mutex);
        shared_->world = nullptr;
    }
    engine::World& world() const { return *shared_->world; }

private:
    struct Shared {
        std::mutex mutex;
        engine::World* world = nullptr;
    };
    std::shared_ptr<Shared> shared_;
};

namespace detail {

template <typename T>
struct TaskState {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> continuations;
};
template <>
struct TaskState<void> {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> continuations;
};

template <typename T>
void Finish(const std::shared_ptr<TaskState<T>>& state) {
    state->done = true;
    auto waiting = std::exchange(state->continuations, {});
    for (auto h : waiting) h.resume();
}

}  // namespace detail

template <typename T>
class TaskCompletion;

template <typename T = void>
class [[nodiscard]] Task {
    using State = detail::TaskState<T>;

public:
    struct promise_base {
        std::shared_ptr<State> state = std::make_shared<State>();
        std::suspend_never initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            template <typename P>
            void await_suspend(std::coroutine_handle<P> h) noexcept {
                auto state = h.promise().state;
                h.destroy();  // the result lives on in the shared state
                detail::Finish(state);
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void unhandled_exception() { state->error = std::current_exception(); }
    };
    struct promise_value : promise_base {
        template <typename U>
        void return_value(U&& v) {
            this->state->value.emplace(std::forward<U>(v));
        }
    };
    struct promise_void : promise_base {
        void return_void() {}
    };
    struct promise_type : std::conditional_t<std::is_void_v<T>, promise_void, promise_value> {
        Task get_return_object() { return Task(this->state); }
    };

    Task() = default;
    bool Done() const { return state_ && state_->done; }
    bool Failed() const { return state_ && state_->error; }
    // The result of a finished task (rethrows its error).
    decltype(auto) Result() const {
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return (*state_->value);
    }

    bool await_ready() const noexcept { return !state_ || state_->done; }
    void await_suspend(std::coroutine_handle<> h) const { state_->continuations.push_back(h); }
    // From a routine of the engine: let its scheduler resume it once the task has finished.
    void await_suspend(engine::Routine::Handle h) const {
        auto& p = h.promise();
        p.wait = {engine::RoutineWait::Kind::Until, 0, [s = state_] { return s->done; },
                  engine::detail::FrameOf(p.world)};
    }
    T await_resume() const {
        if (!state_) {
            if constexpr (std::is_void_v<T>)
                return;
            else
                return T{};
        }
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return *state_->value;
    }

private:
    friend class TaskCompletion<T>;
    explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

// A task finished by hand (from the main loop), e.g. when a network reply is posted back.
template <typename T = void>
class TaskCompletion {
public:
    TaskCompletion() : state_(std::make_shared<detail::TaskState<T>>()) {}
    Task<T> GetTask() const { return Task<T>(state_); }
    template <typename U = T>
    void SetResult(U&& value) {
        if (state_->done) return;
        state_->value.emplace(std::forward<U>(value));
        detail::Finish(state_);
    }
    void SetException(std::exception_ptr error) {
        if (state_->done) return;
        state_->error = error;
        detail::Finish(state_);
    }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

template <>
class TaskCompletion<void> {
public:
    TaskCompletion() : state_(std::make_shared<detail::TaskState<void>>()) {}
    Task<void> GetTask() const { return Task<void>(state_); }
    void SetResult() {
        if (state_->done) return;
        detail::Finish(state_);
    }
    void SetException(std::exception_ptr error) {
        if (state_->done) return;
        state_->error = error;
        detail::Finish(state_);
    }

private:
    std::shared_ptr<detail::TaskState<void>> state_;
};

// Resumes in the next frame of the loop's world.
struct NextFrame {
    const MainLoop& loop;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        loop.Post([h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

// Checks once per frame until the condition holds (at once when it already does).
inline Task<void> WaitUntil(const MainLoop& loop, std::function<bool()> condition) {
    while (!condition()) co_await NextFrame{loop};
}

}  // namespace qb::online
