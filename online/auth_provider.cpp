#include "online/auth_provider.h"

#include <chrono>

#include "online/platform_account.h"

namespace qb::online {

const char* ProviderName(Provider provider) {
    switch (provider) {
        case Provider::Google:
            return "Google";
        case Provider::Apple:
            return "Apple";
        case Provider::Dummy:
            break;
    }
    return "Dummy";
}

Task<std::string> DummyProvider::SignIn() {
    co_return std::string();
}

Task<std::string> PlatformAccountProvider::SignIn() {
    int64_t now = clock_.Now();
    constexpr int64_t kReuseFor = 300;  // the platform's tokens live 600 s
    if (_tokenId && (_tokenId->empty() || now - _tokenIssuedAt < kReuseFor)) co_return *_tokenId;
    // The desktop platform answers on the spot; a phone's would call back later, hence the wait.
    _tokenId.reset();
    _tokenId = DevicePlatformAccount().Authenticate(now).value_or(std::string());
    _tokenIssuedAt = now;
    co_await WaitUntil(loop_, [] { return _tokenId.has_value(); });
    co_return *_tokenId;
}

std::unique_ptr<IAuthProvider> AuthProvider::Create(Provider provider, const MainLoop& loop,
                                                    const engine::WallClock* clock) {
    if (provider == Provider::Google)
        return std::make_unique<PlatformAccountProvider>(loop, clock ? *clock : engine::SystemClock());
    return std::make_unique<DummyProvider>();
}

}  // namespace qb::online
