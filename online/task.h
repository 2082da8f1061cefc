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
        bool finished = false;
        promise_base() = default;
        promise_base(const promise_base&) = delete;
        promise_base& operator=(const promise_base&) = delete;
        // A frame destroyed before it finished (its next step was dropped with a closed loop) will
        // never finish: whoever awaits it can never go on either, so their frames go too.
        ~promise_base() {
            if (finished) return;
            for (auto h : std::exchange(state->continuations, {})) h.destroy();
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            template <typename P>
            void await_suspend(std::coroutine_handle<P> h) noexcept {
                h.promise().finished = true;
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

namespace detail {
// The side of a hand-finished task that finishes it, shared by every copy of its completion.
// When the last copy goes without finishing it (a reply dropped because the loop closed), the
// tasks awaiting it can never go on, so their frames are destroyed instead of leaking.
template <typename T>
struct Completer {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    Completer() = default;
    Completer(const Completer&) = delete;
    Completer& operator=(const Completer&) = delete;
    ~Completer() {
        if (state->done) return;
        for (auto h : std::exchange(state->continuations, {})) h.destroy();
    }
};
}  // namespace detail

// A task finished by hand (from the main loop), e.g. when a network reply is posted back.
template <typename T = void>
class TaskCompletion {
public:
    TaskCompletion() : c_(std::make_shared<detail::Completer<T>>()) {}
    Task<T> GetTask() const { return Task<T>(c_->state); }
    template <typename U = T>
    void SetResult(U&& value) {
        auto& state = c_->state;
        if (state->done) return;
        state->value.emplace(std::forward<U>(value));
        detail::Finish(state);
    }
    void SetException(std::exception_ptr error) {
        auto& state = c_->state;
        if (state->done) return;
        state->error = error;
        detail::Finish(state);
    }

private:
    std::shared_ptr<detail::Completer<T>> c_;
};

template <>
class TaskCompletion<void> {
public:
    TaskCompletion() : c_(std::make_shared<detail::Completer<void>>()) {}
    Task<void> GetTask() const { return Task<void>(c_->state); }
    void SetResult() {
        auto& state = c_->state;
        if (state->done) return;
        detail::Finish(state);
    }
    void SetException(std::exception_ptr error) {
        auto& state = c_->state;
        if (state->done) return;
        state->error = error;
        detail::Finish(state);
    }

private:
    std::shared_ptr<detail::Completer<void>> c_;
};

namespace detail {
// Resumes a suspended coroutine once. Work dropped unrun (the loop closed, or its world went away
// with the work still queued) can never resume it, so the frame is destroyed instead of leaking.
class ResumeOnce {
public:
    explicit ResumeOnce(std::coroutine_handle<> h) : h_(h) {}
    ResumeOnce(const ResumeOnce&) = delete;
    ResumeOnce& operator=(const ResumeOnce&) = delete;
    ~ResumeOnce() {
        if (h_) h_.destroy();
    }
    void operator()() {
        if (auto h = std::exchange(h_, {})) h.resume();
    }

private:
    std::coroutine_handle<> h_;
};
}  // namespace detail

// Resumes in the next frame of the loop's world.
struct NextFrame {
    const MainLoop& loop;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        loop.Post([resume = std::make_shared<detail::ResumeOnce>(h)] { (*resume)(); });
    }
    void await_resume() const noexcept {}
};

// Checks once per frame until the condition holds (at once when it already does).
inline Task<void> WaitUntil(const MainLoop& loop, std::function<bool()> condition) {
    while (!condition()) co_await NextFrame{loop};
}

}  // namespace qb::online
