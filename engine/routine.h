// Routines: C++20 coroutines that wait on the game clock, the real clock, the next frame or a
// condition, and resume on the world's main loop after the frame's updates. A routine belongs to
// an owner object and ends when its owner is destroyed or deactivated. A routine waiting on game
// time never resumes while the time scale is 0, because game time does not move then.
//
//   engine::Routine Blink() {
//       for (;;) { Toggle(); co_await engine::WaitForSeconds(0.5); }
//   }
//   world.StartRoutine(gameObject, Blink());
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class World;

struct RoutineWait {
    enum class Kind { None, NextFrame, GameTime, RealTime, Until };
    Kind kind = Kind::None;
    double wakeAt = 0;
    std::function<bool()> until;
    uint64_t frameSet = 0;  // a routine never resumes twice in the frame it suspended in
};

class Routine {
public:
    struct promise_type {
        World* world = nullptr;
        RoutineWait wait;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, nullptr); }

private:
    Handle handle_;
};

namespace detail {
double GameTimeOf(const World* w);
double RealTimeOf(const World* w);
uint64_t FrameOf(const World* w);
}  // namespace detail

// Resumes once at least `seconds` of game time have passed (at the earliest next frame).
struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        auto& p = h.promise();
        p.wait = {
            RoutineWait::Kind::GameTime, detail::GameTimeOf(p.world) + seconds, {}, detail::FrameOf(p.world)};
    }
    void await_resume() const noexcept {}
};

// Resumes once at least `seconds` of real time have passed, whatever the time scale.
struct WaitForSecondsRealtime {
    double seconds;
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        auto& p = h.promise();
        p.wait = {
            RoutineWait::Kind::RealTime, detail::RealTimeOf(p.world) + seconds, {}, detail::FrameOf(p.world)};
    }
    void await_resume() const noexcept {}
};

// Resumes in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        auto& p = h.promise();
        p.wait = {RoutineWait::Kind::NextFrame, 0, {}, detail::FrameOf(p.world)};
    }
    void await_resume() const noexcept {}
};

// Resumes in the first later frame in which the condition holds.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        auto& p = h.promise();
        p.wait = {RoutineWait::Kind::Until, 0, std::move(condition), detail::FrameOf(p.world)};
    }
    void await_resume() const noexcept {}
};

}  // namespace engine
