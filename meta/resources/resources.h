// Rewards as resources: a currency amount, hero cards or a chest. Every reward of the meta game
// is one of these and is granted through ResourcesManager::Claim.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/battle_types.h"
#include "config/meta_options.h"

namespace qb {

class IResource {
public:
    virtual ~IResource() = default;
    virtual qb::ResourceType ResourceType() const = 0;
    // A CurrencyType, a Heroes value or a chest id, by kind.
    virtual int Type() const = 0;
    // Whole units: currency amounts, cards and chests are never fractional.
    virtual int64_t Amount() const = 0;
};

class Currency : public IResource {
public:
    Currency(CurrencyType type, int64_t amount) : currencyType(type), amount(amount) {}
    qb::ResourceType ResourceType() const override { return qb::ResourceType::currency; }
    int Type() const override { return int(currencyType); }
    int64_t Amount() const override { return amount; }
    CurrencyType currencyType;
    int64_t amount;
};

class HeroCard : public IResource {
public:
    HeroCard(Heroes hero, int64_t amount, CardType cardType = CardType::card)
        : hero(hero), amount(amount), cardType(cardType) {}
    qb::ResourceType ResourceType() const override { return qb::ResourceType::cards; }
    int Type() const override { return int(hero); }
    int64_t Amount() const override { return amount; }
    Heroes hero;
    int64_t amount;
    CardType cardType;
};

class Lootbox : public IResource {
public:
    Lootbox(int id, int64_t amount) : lootboxId(id), amount(amount) {}
    qb::ResourceType ResourceType() const override { return qb::ResourceType::lootbox; }
    int Type() const override { return lootboxId; }
    int64_t Amount() const override { return amount; }
    int lootboxId;
    int64_t amount;
};

// A reward as tuning records write it.
struct RewardOptions {
    qb::ResourceType resourceType = qb::ResourceType::currency;
    int type = 0;
    int amount = 0;
};

// Balances are whole numbers in 64 bits: a float balance loses units above 2^24 and a 32-bit one
// wraps after years of offline income. Every sum and product of currency saturates at the ends
// of int64 instead of wrapping, so no amount, however absurd, turns a balance negative.
int64_t CurrencyAdd(int64_t a, int64_t b);
int64_t CurrencySub(int64_t a, int64_t b);
int64_t CurrencyMul(int64_t a, int64_t b);
// A real number of currency as a whole amount: rounded down (a fractional unit was never
// spendable), NaN as 0, beyond int64 saturated. Reads older float profiles and tuning products.
int64_t CurrencyFloor(double value);

// "Gems", "Gold", "Silver"; "-" for anything else.
std::string CurrencyDisplayName(CurrencyType type);

// The text of a price or a cost: below 1000 the plain number; above, two decimals kept by
// truncation with "k", "m" or "b" (1500 -> "1.5k", 12345 -> "12.34k", 2000000 -> "2m").
std::string GetPriceAsText(double value);

}  // namespace qb
