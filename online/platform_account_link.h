// The settings popup's account operations over the game's services (`services` when each one
// starts): connect the profile to the platform games account or disconnect it, one
// operation at a time, with a word for the player when it did not work out.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qb::online {

class GameServices;

class AccountLink {
public:
    // The game's services now (none, or no answer: offline).
    std::function<GameServices*()> services;

    // Signed in to the services now.
    bool Online() const;
    // This device has a platform games account set up.
    bool PlatformConfigured() const;
    bool IsLinked() const;
    bool Busy() const { return state_->busy; }
    // Start the operation; false (and nothing started) while offline or busy.
    bool Connect();
    bool Disconnect();
    // Empty after an operation that did what it was asked; else what went wrong.
    const std::string& message() const { return state_->message; }
    int finished() const { return state_->finished; }

private:
    struct State {
        bool busy = false;
        int finished = 0;
        std::string message;
    };
    bool Start(bool link);
    GameServices* Services() const { return services ? services() : nullptr; }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace qb::online
