// The service registry and the static data service.
#include <gtest/gtest.h>

#include "meta/core/services.h"
#include "meta/core/session.h"
#include "meta_fixture.h"

namespace qb {
namespace {

// Checks the registry that finds a service by its interface type, and the static data service
// registered in it. IShopNotice is a type nobody registers at first, so its slot starts out null;
// a Mediator puts itself there when built and empties the slot when destroyed.
class IShopNotice {
public:
    virtual ~IShopNotice() = default;
};

TEST(Services, RegistryAndMediators) {
    Services services(test::ShippedDataDir(), nullptr);
    EXPECT_EQ(services.Single<IShopNotice>(), nullptr);
    ASSERT_NE(services.Single<IAssetProvider>(), nullptr);
    ASSERT_NE(services.Single<IStaticDataService>(), nullptr);
    {
        Mediator<IShopNotice> first(services);
        EXPECT_EQ(services.Single<IShopNotice>(), &first);
        {
            Mediator<IShopNotice> second(services);
            // The newest mediator takes the slot over; the registry does not remember the one it
            // displaced.
            EXPECT_EQ(services.Single<IShopNotice>(), &second);
        }
        // The slot is empty once a mediator leaves, even with the first one still alive.
        EXPECT_EQ(services.Single<IShopNotice>(), nullptr);
    }
}

TEST(Services, StaticDataReadsTheCurrentProfile) {
    Session session;
    // The service reaches the profile through this manager, so the session is declared first and
    // outlives it.
    Services services(test::ShippedDataDir(), &session.saveManager);
    auto* data = services.Single<IStaticDataService>();
    auto unknown = data->GetHeroCollectionData(Heroes::Giant);
    EXPECT_EQ(unknown.level, 0);
    EXPECT_EQ(unknown.cardsAmount, 0);
    EXPECT_EQ(data->GetHeroConfig(Heroes::Giant).CardsAmount, 0);

    auto save = std::make_shared<Save>();
    save->heroesCollection.push_back({Heroes::Giant, 3, 12, true, 1, true, true});
    // The service was fetched before this swap, so it has to look up the current record at the
    // time of a call; a remembered one would still give level 0.
    session.saveManager.save = save;  // as a cloud reload would
    auto known = data->GetHeroCollectionData(Heroes::Giant);
    EXPECT_EQ(known.level, 3);
    EXPECT_EQ(known.cardsAmount, 12);
    // The stored hero has inDeck and newFlag set, yet both come back false, while level and
    // cardsAmount are carried over.
    EXPECT_FALSE(known.inDeck);
    EXPECT_FALSE(known.newFlag);
    auto config = data->GetHeroConfig(Heroes::Giant);
    EXPECT_EQ(config.CardsAmount, 12);
    EXPECT_GT(config.CardsAmountForUpdate, 0);
    EXPECT_EQ(config.Icon, "Cards/Giant");
}

}  // namespace
}  // namespace qb
