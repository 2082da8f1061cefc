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

// The device's platform games account. A failure is kept for the whole process: after one failed
// platform sign-in every later one fails at once. A token that worked is never handed out twice:
// the services take each one once, so each sign-in and each link asks the platform for a new one.
class PlatformAccountProvider : public IAuthProvider {
public:
    // The identity provider signs its tokens with its own clock (the one beside the in-process
    // services runs on theirs), so the device's clock has no say in them.
    explicit PlatformAccountProvider(const MainLoop& loop, const engine::WallClock& = engine::SystemClock())
        : loop_(loop) {}
    Task<std::string> SignIn() override;

    // Tests start each case as a fresh process would.
    static void ResetForTests() { _tokenId.reset(); }

private:
    const MainLoop& loop_;
    static inline std::optional<std::string> _tokenId;
};

struct AuthProvider {
    static constexpr Provider Default = Provider::Google;
    static std::unique_ptr<IAuthProvider> Create(Provider provider, const MainLoop& loop,
                                                 const engine::WallClock* clock = nullptr);
};

}  // namespace qb::online
