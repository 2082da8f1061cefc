// The other players of a match as its controller and its pieces deal with them: the player's
// board, the computer opponent and its deck builder, the deployer both sides release heroes
// through, and the waves. Wired when the scene is built (any may be missing in a test).
#pragma once

#include <optional>
#include <vector>

#include "battle/field_lists.h"
#include "config/battle_data.h"
#include "engine/event.h"

namespace qb {

class WaveManager;
class HeroSpawnManager;

// The player's board as the match needs it.
class IPlayerBoard {
public:
    virtual ~IPlayerBoard() = default;
    virtual bool HasFreeSlot() const = 0;
    // Places a bought hero of level 1 into a free slot and shows it.
    virtual void PlaceBoughtHero(const ObjectTemplate* heroTemplate) = 0;
    // Raised after every merge of the player's cards, with the new merge level.
    virtual engine::Event<int>& MergeEvents() = 0;
};

// The computer opponent as the match needs it.
class IOpponent {
public:
    virtual ~IOpponent() = default;
    virtual void Init() = 0;
    virtual bool HasFreeSlot() const = 0;
    virtual void AddHeroToBoard(const GameUnit& unit) = 0;
    virtual void SetMana(int mana) = 0;
    virtual int MergeCount() const = 0;
    virtual int MaxMergeLevel() const = 0;
    virtual float AvgMergeLevel() const = 0;
};

// Builds the opponent's deck for a player rating; none when no deck can be built.
class IAIDeckBuilder {
public:
    virtual ~IAIDeckBuilder() = default;
    virtual void Init() = 0;
    virtual std::optional<std::vector<HeroesInfoForCore>> GetAIDeckHeroes(int rating) = 0;
};

struct MatchPeers {
    WaveManager* waveManager = nullptr;
    HeroSpawnManager* heroSpawnManager = nullptr;  // the deployer both sides release heroes through
    IPlayerBoard* board = nullptr;
    IOpponent* opponent = nullptr;
    IAIDeckBuilder* aiDeckManager = nullptr;
};

}  // namespace qb
