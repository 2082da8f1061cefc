// Multicast events. Subscribe returns a Subscription; when the Subscription goes away (a
// component keeps it, so this happens when the component is destroyed) the handler is removed.
// Handlers may subscribe or unsubscribe while the event is being raised.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& o) noexcept : unsubscribe_(std::exchange(o.unsubscribe_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            unsubscribe_ = std::exchange(o.unsubscribe_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }
    void Reset() {
        if (unsubscribe_) std::exchange(unsubscribe_, nullptr)();
    }
    bool active() const { return bool(unsubscribe_); }

private:
    std::function<void()> unsubscribe_;
};

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Subscription Subscribe(Handler handler) {
        uint64_t id = ++state_->nextId;
        state_->slots.push_back({id, std::move(handler), false});
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) s->Remove(id);
        });
    }

    // Calls every handler subscribed before this call, in subscription order.
    void Invoke(Args... args) {
        auto state = state_;  // a handler may destroy the owner of this event
        ++state->depth;
        size_t n = state->slots.size();
        for (size_t i = 0; i < n && i < state->slots.size(); ++i) {
            if (state->slots[i].removed) continue;
            auto handler = state->slots[i].handler;  // the slot vector may grow during the call
            handler(args...);
        }
        if (--state->depth == 0) state->Compact();
    }

    size_t Count() const {
        size_t n = 0;
        for (const auto& s : state_->slots) n += !s.removed;
        return n;
    }
    void Clear() {
        for (auto& s : state_->slots) s.removed = true;
        if (state_->depth == 0) state_->Compact();
    }

private:
    struct Slot {
        uint64_t id;
        Handler handler;
        bool removed;
    };
    struct State {
        std::vector<Slot> slots;
        uint64_t nextId = 0;
        int depth = 0;
        void Remove(uint64_t id) {
            for (auto& s : slots)
                if (s.id == id) s.removed = true;
            if (depth == 0) Compact();
        }
        void Compact() {
            std::erase_if(slots, [](const Slot& s) { return s.removed; });
        }
    };
    std::shared_ptr<State> state_;
};

}  // namespace engine
