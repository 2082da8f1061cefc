/*
 * Turns a provider choice into an object whose SignIn yields a platform ID token, with an empty
 * string standing for failure.
 */
#include "online/auth_provider.h"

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
    // `_tokenId` is unset before the first attempt, empty after a failed one and filled after a
    // success; only the empty state stops here.
    if (_tokenId && _tokenId->empty()) co_return std::string();
    // Every token opens one sign-in or one link, so a sign-in that worked asks for a new one.
    _tokenId.reset();
    // A local, so it lives in the coroutine's frame until Authenticate resumes.
    PlatformAccount account = DevicePlatformAccount();
    std::string token = co_await account.Authenticate(loop_);
    _tokenId = token;
    co_return token;
}

std::unique_ptr<IAuthProvider> AuthProvider::Create(Provider provider, const MainLoop& loop,
                                                    const engine::WallClock* clock) {
    // Apple gets the dummy too, so its SignIn yields an empty token.
    if (provider == Provider::Google)
        return std::make_unique<PlatformAccountProvider>(loop, clock ? *clock : engine::SystemClock());
    return std::make_unique<DummyProvider>();
}

}  // namespace qb::online
