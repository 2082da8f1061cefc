/*
 * Tests the ways a player gets, keeps, switches and loses an account: anonymous and platform
 * sign-in, link, unlink, deletion and a start without services. Each test drives a GameServices
 * object from the fixture and checks its public state, and several also compare the captured
 * service log with an expected order of steps. A device name stands for one device's stored
 * credentials, so reusing a name plays a restart and a new name plays another device. Platform
 * state outlives a single device object, so tests that change the account during a run call
 * ResetForTests to act as a new process.
 */
#include "online/services_log.h"
#include "online_fixture.h"

namespace qb::online::testing {
namespace {

using SignInTest = OnlineTest;

// The texts after the tag, in the order they were written.
std::vector<std::string> ServiceLines(const engine::log::Capture& capture) {
    // The position argument 0 turns rfind into a prefix test. The error tag is tried first, so a
    // line that begins with both tags counts as an error and gets the "E " mark. Lines with
    // neither tag are left out.
    std::vector<std::string> out;
    for (const auto& l : capture.lines()) {
        if (l.rfind(kErrorTag, 0) == 0)
            out.push_back("E " + l.substr(kErrorTag.size()));
        else if (l.rfind(kServicesTag, 0) == 0)
            out.push_back(l.substr(kServicesTag.size()));
    }
    return out;
}

// Matches expected as a subsequence: other lines may stand between the expected ones, but their
// order must hold. For lines A, B, C, the expectation A, C moves at to 1 and then 2 and passes,
// while C, A stops at 1 and fails. Texts must be equal in full, and an empty expectation passes.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const auto& l : lines)
        if (at < expected.size() && l == expected[at]) ++at;
    return at == expected.size();
}

TEST_F(SignInTest, FirstStartWithoutPlatformAccountGoesAnonymous) {
    GameServices& s = NewDevice("phone");
    int auths = 0;
    // Subscribed before the sign-in starts, so a second notification during the whole start would
    // show up as a count of 2.
    auto sub = s.OnAuth.Subscribe([&] { ++auths; });
    engine::log::Capture capture;
    SignedInAndSettled(s);

    EXPECT_TRUE(s.IsAuthorized());
    EXPECT_FALSE(s.PlayerId().empty());
    EXPECT_FALSE(s.IsLinked());
    EXPECT_EQ(auths, 1);
    // The expected texts must stay letter for letter as the log writes them. The failed platform
    // attempt has no "E " in front, since a device without a platform account is an ordinary case
    // and not logged as an error.
    EXPECT_TRUE(InOrder(ServiceLines(capture),
                        {
                            "Initialization env: production...",
                            "Auto login...",
                            "New account, try sign in...",
                            "SignIn to Google...",
                            "SignIn is faild!",
                            "SignedIn, PlayerID: " + s.PlayerId(),
                            "Sign in anonymously succeeded!",
                            "Current profile: 'default' for: " + s.PlayerId(),
                            "Initialization completed!",
                        }))
        << ::testing::PrintToString(ServiceLines(capture));
    // The sign-in chain: an empty cloud gives a fresh profile, the backend follows, the clock is set.
    EXPECT_EQ(s.Profile().SyncStatus(), ProfileCloudSave::Status::SuccessSync);
    // An assertion that stops the test, because the next line dereferences the save.
    ASSERT_TRUE(s.Profile().Get<Save>());
    EXPECT_EQ(s.Profile().Get<Save>()->gold, 0);
    EXPECT_TRUE(s.Leaderboards().IsLoggedIn());
    EXPECT_NE(s.Clock().currentServerTimestamp, 0);
    EXPECT_TRUE(capture.Contains("[Leaderboards] Success login, id: "));
}

TEST_F(SignInTest, PlatformAccountBringsTheSameProgressToAnotherDevice) {
    SetPlatformAccount("alice");
    GameServices& first = NewDevice("old-phone");
    SignedInAndSettled(first);
    ASSERT_TRUE(first.IsLinked());
    EXPECT_EQ(*first.LinkedId(), "alice");
    first.Profile().Get<Save>()->gold = 42;
    // The save has to finish before the second device signs in, since the gold can reach that
    // device only through the services.
    Run(first, first.Profile().SaveAllAsync());

    PlatformAccountProvider::ResetForTests();  // a new process on the new device
    GameServices& second = NewDevice("new-phone");
    SignedInAndSettled(second);
    EXPECT_EQ(second.PlayerId(), first.PlayerId());
    EXPECT_EQ(second.Profile().Get<Save>()->gold, 42);
}

TEST_F(SignInTest, CachedLinkedAnonymousAccountSignsInThroughThePlatform) {
    GameServices& first = NewDevice("phone");
    SignedInAndSettled(first);
    std::string id = first.PlayerId();
    SetPlatformAccount("bob");
    // Signing in without a platform account has already failed once in this run. Without the reset
    // that failure would still stand and LinkAsync would fail at once.
    PlatformAccountProvider::ResetForTests();
    Run(first, first.LinkAsync());
    ASSERT_TRUE(first.IsLinked());
    devices_.clear();  // the game closes; its credentials stay cached

    PlatformAccountProvider::ResetForTests();
    // The same name as before, so the cached credentials are found. The log below shows the order
    // that follows: the cached anonymous sign-in succeeds first, the player is signed out, and the
    // platform sign-in takes over with the same player id.
    GameServices& again = NewDevice("phone");
    engine::log::Capture capture;
    SignedInAndSettled(again);
    EXPECT_EQ(again.PlayerId(), id);
    EXPECT_TRUE(again.IsLinked());
    EXPECT_TRUE(InOrder(ServiceLines(capture),
                        {"Auto login...", "Sign in anonymously succeeded!", "Player signed out.",
                         "SignIn to Google...", "Login to Google...", "Login is successful."}))
        << ::testing::PrintToString(ServiceLines(capture));
    EXPECT_FALSE(capture.Contains("New account, try sign in..."));
}

TEST_F(SignInTest, LinkConflictSwitchesToTheAccountThatOwnsThePlatformIdentity) {
    SetPlatformAccount("alice");
    GameServices& owner = NewDevice("alice-phone");
    SignedInAndSettled(owner);
    owner.Profile().Get<Save>()->gold = 99;
    Run(owner, owner.Profile().SaveAllAsync());

    SetPlatformAccount("");
    // Drops the platform sign-in of alice, so that the tablet starts with an anonymous account of
    // its own. The assertion below makes sure there really are two accounts to conflict.
    PlatformAccountProvider::ResetForTests();
    GameServices& other = NewDevice("tablet");
    SignedInAndSettled(other);
    std::string anonymous = other.PlayerId();
    ASSERT_NE(anonymous, owner.PlayerId());
    int updates = 0;
    // Subscribed after the tablet has settled, so its first profile load is not counted and the
    // single update expected at the end belongs to the switch.
    auto sub = other.Profile().OnUpdate.Subscribe([&](ProfileCloudSave&) { ++updates; });

    SetPlatformAccount("alice");
    PlatformAccountProvider::ResetForTests();
    engine::log::Capture capture;
    Run(other, other.LinkAsync());
    // The end of LinkAsync is not taken as the end of the switch: the test goes on stepping until
    // the owner's profile has arrived and the leaderboards are logged in again.
    RunUntil(other, [&] { return updates > 0 && other.Leaderboards().IsLoggedIn(); });

    EXPECT_TRUE(capture.Contains(
        "[Services][Error] This user is already linked with another account. Log in instead."));
    EXPECT_EQ(other.PlayerId(), owner.PlayerId());
    EXPECT_EQ(other.Profile().Get<Save>()->gold, 99);
    EXPECT_EQ(updates, 1);
}

TEST_F(SignInTest, AFailedPlatformSignInMakesLaterLinksFailAtOnce) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);        // no platform account: the first platform sign-in failed
    SetPlatformAccount("carol");  // appearing later in the same run changes nothing
    engine::log::Capture capture;
    // No ResetForTests comes before this call, unlike in the other link tests, so the earlier
    // failure still counts.
    Run(s, s.LinkAsync());
    EXPECT_TRUE(InOrder(ServiceLines(capture), {"Link to Google...", "Link is faild!"}));
    EXPECT_FALSE(s.IsLinked());
}

TEST_F(SignInTest, UnlinkStaysOnTheSameNowAnonymousAccount) {
    SetPlatformAccount("dave");
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    ASSERT_TRUE(s.IsLinked());
    std::string id = s.PlayerId();
    int auths = 0;
    // Subscribed after the first sign-in, so only notifications caused by unlinking are counted.
    auto sub = s.OnAuth.Subscribe([&] { ++auths; });
    Run(s, s.UnlinkAsync());
    EXPECT_EQ(s.PlayerId(), id);
    EXPECT_FALSE(s.IsLinked());
    EXPECT_TRUE(s.IsAuthorized());
    EXPECT_EQ(auths, 1);  // the relogin to the anonymous account
}

TEST_F(SignInTest, DeletedAccountIsForgottenAndTheNextStartCreatesANewOne) {
    GameServices& s = NewDevice("phone");
    SignedInAndSettled(s);
    std::string id = s.PlayerId();
    Run(s, s.DeleteAccountAsync());
    EXPECT_TRUE(s.PlayerId().empty());
    EXPECT_FALSE(s.IsSignedIn());
    // Auto login on the same object plays the next start. A different id shows that the deleted
    // account's credentials were not used again.
    Run(s, s.AutoLoginAsync());
    EXPECT_TRUE(s.IsAuthorized());
    EXPECT_NE(s.PlayerId(), id);
}

TEST_F(SignInTest, NoServiceAtStartLogsAndEndsNormally) {
    GameServices& s = NewDevice("phone", "http://127.0.0.1:1");
    engine::log::Capture capture;
    // Runs Initialization alone, because a sign-in cannot be waited for here. It must still come
    // to its end, with the failure visible in the log and no profile sync left under way.
    Run(s, s.Initialization());
    EXPECT_FALSE(s.IsSignedIn());
    EXPECT_TRUE(capture.Contains("Initialization completed!"));
    EXPECT_GE(capture.Count("[Services][Error] "), 1u);
    EXPECT_EQ(s.Profile().SyncStatus(), ProfileCloudSave::Status::Idle);
}

TEST_F(SignInTest, ContinuationsOfAnEngineRoutineResumeOnTheMainLoop) {
    GameServices& s = NewDevice("phone");
    auto& world = WorldOf(s);
    auto main = std::this_thread::get_id();
    bool resumedOnMain = false, finished = false;
    // The closure is kept in a named variable because the coroutine reads its captures through it
    // after resuming. Calling a temporary lambda would leave those captures dangling at the first
    // suspension.
    auto routine = [&]() -> engine::Routine {
        co_await s.AutoLoginAsync();
        resumedOnMain = std::this_thread::get_id() == main;
        finished = true;
    };
    world.StartRoutine(nullptr, routine());
    // This thread steps the loop, so its id, taken above, is the one the routine must see after
    // the await.
    RunUntil(s, [&] { return finished; });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(resumedOnMain);
    EXPECT_TRUE(s.IsAuthorized());
}

}  // namespace
}  // namespace qb::online::testing
