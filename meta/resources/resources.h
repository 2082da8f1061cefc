// Rewards as resources: a currency amount, hero cards or a chest. Every reward of the meta game
// is one of these and is granted through ResourcesManager::Claim.
#pragma once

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
    virtual float Amount() const = 0;
};

class Currency : public IResource {
public:
    Currency(CurrencyType type, float amount) : currencyType(type), amount(amount) {}
    qb::ResourceType ResourceType() const override { return qb::ResourceType::currency; }
    int Type() const override { return int(currencyType); }
    float Amount() const override { return amount; }
    CurrencyType currencyType;
    float amount;
};

class HeroCard : public IResource {
public:
    HeroCard(Heroes hero, float amount, CardType cardType = CardType::card)
        : hero(hero), amount(amount), cardType(cardType) {}
    qb::ResourceType ResourceType() const override { return qb::ResourceType::cards; }
    int Type() const override { return int(hero); }
    float Amount() const override { return amount; }
    Heroes hero;
    float amount;
    CardType cardType;
};

class Lootbox : public IResource {
public:
    Lootbox(int id, float amount) : lootboxId(id), amount(amount) {}
    qb::ResourceType ResourceType() const override { return qb::ResourceType::lootbox; }
    int Type() const override { return lootboxId; }
    float Amount() const override { return amount; }
    int lootboxId;
    float amount;
};

// A reward as tuning records write it.
struct RewardOptions {
    qb::ResourceType resourceType = qb::ResourceType::currency;
    int type = 0;
    int amount = 0;
};

// "Gems", "Gold", "Silver"; "-" for anything else.
std::string CurrencyDisplayName(CurrencyType type);

// The text of a price or a cost: below 1000 the plain number; above, two decimals kept by
// truncation with "k", "m" or "b" (1500 -> "1.5k", 12345 -> "12.34k", 2000000 -> "2m").
std::string GetPriceAsText(double value);

}  // namespace qb
