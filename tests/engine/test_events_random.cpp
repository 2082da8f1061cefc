// Events, their subscriptions, and the random generator.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <set>

#include "engine/event.h"
#include "engine/random.h"
#include "engine/world.h"

using namespace engine;

TEST(Events, SubscriptionEndsWithTheSubscribingComponent) {
    Event<int> onHit;
    struct Listener : Component {
        Event<int>* ev;
        int sum = 0;
        explicit Listener(Event<int>* e) : ev(e) {}
        void Awake() override {
            Keep(ev->Subscribe([this](int v) { sum += v; }));
        }
    };
    World w;
    auto* o = w.CreateObject("l");
    auto* l = o->AddComponent<Listener>(&onHit);
    onHit.Invoke(3);
    EXPECT_EQ(l->sum, 3);
    w.Destroy(o);
    w.Step();
    EXPECT_EQ(onHit.Count(), 0u);
    onHit.Invoke(5);  // would touch freed memory if the handler were still there
}

TEST(Events, HandlersMayUnsubscribeAndSubscribeWhileRaised) {
    Event<> ev;
    std::vector<std::string> calls;
    Subscription a, b, c;
    a = ev.Subscribe([&] {
        calls.push_back("a");
        b.Reset();  // removes a later handler of this same call
        c = ev.Subscribe([&] { calls.push_back("c"); });
    });
    b = ev.Subscribe([&] { calls.push_back("b"); });
    ev.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
    calls.clear();
    a.Reset();
    ev.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"c"}));
}

TEST(Events, SubscriptionOutlivingItsEventIsHarmless) {
    Subscription s;
    {
        Event<> ev;
        s = ev.Subscribe([] {});
    }
    s.Reset();
}

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        float x = a.Range(0.0f, 1.0f);
        EXPECT_EQ(x, b.Range(0.0f, 1.0f));
        differs |= x != c.Range(0.0f, 1.0f);
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.StateHash(), b.StateHash());
}

TEST(Random, IntegerRangeExcludesTheUpperEndAndCoversTheRest) {
    Random r(7);
    std::map<int, int> seen;
    for (int i = 0; i < 20000; ++i) ++seen[r.Range(-2, 3)];
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.begin()->first, -2);
    EXPECT_EQ(seen.rbegin()->first, 2);
    for (auto [v, n] : seen) EXPECT_NEAR(n, 4000, 400) << v;
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 1), 5);
}

TEST(Random, RealRangeStaysInsideBothEnds) {
    Random r(9);
    float lo = 1, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        float v = r.Range(-1.5f, 2.5f);
        ASSERT_GE(v, -1.5f);
        ASSERT_LE(v, 2.5f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, -1.49f);
    EXPECT_GT(hi, 2.49f);
    EXPECT_EQ(r.Range(3.0f, 3.0f), 3.0f);
}

TEST(Random, PresentationGeneratorNeverMovesTheGameGenerator) {
    World a(5), b(5);
    for (int i = 0; i < 10; ++i) b.presentationRandom.NextU64();
    EXPECT_EQ(a.random.NextU64(), b.random.NextU64());
}

// Pointing a reference at an object: again at the same live one, at another, at nothing, and at
// a new object made where a destroyed one was (the same address, a different life).
TEST(Refs, AssigningARawPointerFollowsTheObjectsLife) {
    struct Thing : Object {};
    auto a = std::make_unique<Thing>();
    auto b = std::make_unique<Thing>();
    Ref<Thing> r;
    r = a.get();
    EXPECT_EQ(r.get(), a.get());
    r = a.get();  // the same live object again
    EXPECT_EQ(r.get(), a.get());
    EXPECT_EQ(a->lifeToken()->refs, 2);  // the object's own count and this one
    r = b.get();
    EXPECT_EQ(r.get(), b.get());
    EXPECT_EQ(a->lifeToken()->refs, 1);
    r = nullptr;
    EXPECT_EQ(r.get(), nullptr);
    // A dead object's reference reads null; a new object at its address is another life, and
    // assigning it must take the newcomer's token.
    r = a.get();
    Thing* old = a.get();
    a.reset();
    EXPECT_EQ(r.get(), nullptr);
    auto c = std::make_unique<Thing>();
    r = c.get();
    EXPECT_EQ(r.get(), c.get()) << (c.get() == old ? "same address" : "new address");
    c.reset();
    EXPECT_EQ(r.get(), nullptr);
}

// The lists of the field ask "is this entry that object?" of entries whose object may be gone. An
// object made in the very place of a destroyed one must not pass for it.
TEST(Refs, IsTellsTwoLivesAtOneAddressApart) {
    struct Thing : Object {};
    alignas(Thing) unsigned char place[sizeof(Thing)];
    Thing* first = new (place) Thing;
    Ref<Thing> r(first);
    EXPECT_TRUE(r.Is(first));
    first->~Thing();
    Thing* second = new (place) Thing;
    ASSERT_EQ(static_cast<void*>(first), static_cast<void*>(second));
    EXPECT_EQ(r.get(), nullptr);
    EXPECT_FALSE(r.Is(second));
    Ref<Thing> s(second);
    EXPECT_TRUE(s.Is(second));
    EXPECT_FALSE(Ref<Thing>().Is(second));
    second->~Thing();
    EXPECT_FALSE(s.Is(nullptr));
}
