// The match controller: builds both decks, feeds both sides with mana, sells heroes and castle
// upgrades, counts the match time down, decides the result once, pays the rewards and reports
// the match. It owns the battle's field lists (field_lists.h), which every combat entity
// consults through ctx.field. One per battle scene, reached through the battle's context
// (ctx.game).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "battle/battle_context.h"
#include "battle/field_lists.h"
#include "config/battle_data.h"
#include "engine/game_object.h"
#include "engine/ref.h"

namespace qb {

class IUnit;
class Unit;
class Tower;
class WaveManager;
class HeroSpawnManager;

// The player's board as the match controller needs it.
class IPlayerBoard {
public:
    virtual ~IPlayerBoard() = default;
    virtual bool HasFreeSlot() const = 0;
    // Places a bought hero of level 1 into a free slot and shows it.
    virtual void PlaceBoughtHero(const ObjectTemplate* heroTemplate) = 0;
    // Raised after every merge of the player's cards, with the new merge level.
    virtual engine::Event<int>& MergeEvents() = 0;
};

// The computer opponent as the match controller needs it.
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

// What the match decided about its own display (the front end turns the rest of the state into
// the HUD's numbers and texts, see frontend/battle_hud_model.h).
struct MatchDisplay {
    // The castle button's group; the first guided battle keeps it away until it is explained.
    bool castleGroupShown = true;
    bool doubleManaShown = false;
    bool finalCountdownShown = false;
    MatchRewards rewards;  // what the host paid for the result, once decided
};

class GameManager : public engine::Component {
public:
    explicit GameManager(BattleContext* ctx);
    ~GameManager() override;

    // Match state.
    bool gameIsOver = false;
    float endsInTimer = 0;
    float timeFromStart = 0;
    int startManaCount = 0, manaPerTime = 5;
    float manaTime = 0.5f;
    int heroPrice = 50;
    float buyCoolDown = 2;
    std::vector<int> castleUpgradeCosts;
    int redMana = 0, blueMana = 0;
    Team myTeam = Team::blue;
    int redCastleLevel = 1, blueCastleLevel = 1;
    std::vector<HeroesInfoForCore> redHeroDeckData, blueHeroDeckData;
    std::vector<const ObjectTemplate*> redHeroDeck, blueHeroDeck;
    bool isHeroReplaced = false;
    bool isManaBuffed = false;
    std::vector<ParametersValue> masterFromMetaParameters;
    std::vector<HeroesInfoForCore> masterFromMetaHeroesList;
    std::vector<ParametersValue> clientFromMetaParameters;
    int countOfMerges = 0, sumOfMergeLevels = 0;
    float avgMergeLevel = 0;
    int maxMergeLevel = 1;
    int helpCount_Buy = 0, helpCount_Release = 0;
    int opponentMana = 0;  // the opponent's own copy, refreshed every frame

    // The result as decided (set once).
    std::optional<Result> result;
    int ratingBeforeMatch = 0;

    // Scene wiring.
    WaveManager* waveManager = nullptr;
    HeroSpawnManager* heroSpawnManager = nullptr;  // the deployer both sides release heroes through
    IPlayerBoard* board = nullptr;
    IOpponent* opponent = nullptr;
    IAIDeckBuilder* aiDeckManager = nullptr;
    MatchDisplay display;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    bool CanBuyStatus(Product product, Team team) const;
    void BuyItem(Product product, Team team);
    void BuyProduct(Product product, Team team) { BuyItem(product, team); }
    void BuyHeroForTheTeam(Team team);
    void BuyCastleUpgradeForTheTeam(Team team);
    void BuyCastleUpgrade(Team team) { BuyCastleUpgradeForTheTeam(team); }
    void BuyCastleForPlayer();
    void ReplaceBuyingHero() { isHeroReplaced = true; }
    void AddMana(int mana, Team yieldedBy);
    void ShowManaDrop(const engine::Vec3& position, int mana, Team team);
    void ShowCriticalHitText(const engine::Vec3& position);
    void ChangeMergeCount(int newMergeLevel);
    void ResultScreenTurnOn(Result result);
    // The player left the battle (the LEAVE button, or closing the game) before it ended: it
    // ends as a loss through the usual result, so nobody dodges a battle they are losing. Does
    // nothing once the result is decided.
    void LeaveMatch();

    bool tutorialFirstFight() const { return firstTutorialFight_; }

    // Who stands where (also ctx.field).
    FieldLists& field() { return *field_; }
    const FieldLists& field() const { return *field_; }

    // Positions, hit points, mana and the random state folded into one number.
    uint64_t StateHash() const;
    BattleContext* context() const { return ctx_; }
    // The match has begun: decks built, mana handed out.
    bool Started() const { return matchStarted_; }

private:
    engine::Routine ManaLoop();
    MatchResult ResultRecord(Result r) const;
    void BuildDeckTemplates(const std::vector<HeroesInfoForCore>& deck, Team team,
                            std::vector<const ObjectTemplate*>& out) const;
    void ChooseRedDeck();

    BattleContext* ctx_;
    std::optional<FieldLists> field_;
    bool firstTutorialFight_ = false;
    bool matchStarted_ = false;
    engine::Subscription mergeSubscription_;
};

}  // namespace qb
