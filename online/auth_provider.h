// Where a platform ID token comes from.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/wall_clock.h"
#include "online/task.h"

namespace qb::online {

enum class Provider { Dummy = 0, Google = 1, Apple = 2 };

const char* ProviderName(Provider provider);

class IAuthProvider {
public:
    virtual ~IAuthProvider() = default;
    // The platform's ID token for the player, or "" when the platform sign-in failed.
    virtual Task<std::string> SignIn() = 0;
};

// Always fails at once: platforms without a games account.
class DummyProvider : public IAuthProvider {
public:
    Task<std::string> SignIn() override;
};

// The device's platform games account. The outcome of the first attempt is kept for the whole
// process, a failure included: after one failed platform sign-in every later one fails at once.
// A token that worked is asked for again once it is near its expiry, so a link made an hour into
// a session is not refused for an old token.
class PlatformAccountProvider : public IAuthProvider {
public:
    // The platform signs its tokens with the time of `clock`, the one the services check them on.
    explicit PlatformAccountProvider(const MainLoop& loop,
                                     const engine::WallClock& clock = engine::SystemClock())
        : loop_(loop), clock_(clock) {}
    Task<std::string> SignIn() override;

    // Tests start each case as a fresh process would.
    static void ResetForTests() {
        _tokenId.reset();
        _tokenIssuedAt = 0;
    }

private:
    const MainLoop& loop_;
    const engine::WallClock& clock_;
    static inline std::optional<std::string> _tokenId;
    static inline int64_t _tokenIssuedAt = 0;
};

struct AuthProvider {
    static constexpr Provider Default = Provider::Google;
    static std::unique_ptr<IAuthProvider> Create(Provider provider, const MainLoop& loop,
                                                 const engine::WallClock* clock = nullptr);
};

}  // namespace qb::online
