#include "battle/game_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "analytics/analytics.h"
#include "battle/board/hero_spawn_manager.h"
#include "battle/board/ui_hero.h"
#include "battle/entity_parameters.h"
#include "battle/hero.h"
#include "battle/spawner.h"
#include "battle/unit.h"
#include "battle/wave_manager.h"
#include "engine/log.h"
#include "engine/world.h"

namespace qb {

namespace {
// A side's mana only ever grows by ticks, kills and drains; a long match with generous data
// must not wrap it round to a negative balance, so it stops at the largest int instead.
void AddManaTo(int& mana, long long amount) {
    const long long sum = static_cast<long long>(mana) + amount;
    mana = static_cast<int>(std::clamp<long long>(sum, 0, std::numeric_limits<int>::max()));
}
}  // namespace

namespace {

nlohmann::json DeckJson(const std::vector<HeroesInfoForCore>& deck) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& e : deck) a.push_back({{"hero", int(e.hero)}, {"level", e.level}});
    return a;
}

nlohmann::json ParamsJson(const std::vector<ParametersValue>& params) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& p : params) a.push_back({{"type", int(p.type)}, {"value", p.value}});
    return a;
}

}  // namespace

GameManager::GameManager(BattleContext* ctx) : ctx_(ctx) {}

GameManager::~GameManager() {
    if (ctx_->game == this) {
        ctx_->game = nullptr;
        ctx_->field = nullptr;
    }
}

void GameManager::Awake() {
    if (ctx_->game && ctx_->game != this) {
        // One match controller per battle: a second one removes itself.
        world().Destroy(gameObject());
        return;
    }
    ctx_->game = this;
    field_.emplace(*ctx_, world());
    ctx_->field = &*field_;
    endsInTimer = ctx_->data->scene.endsInTimer;
}

void GameManager::OnDestroy() {
    mergeSubscription_.Reset();
    if (ctx_->game == this) {
        ctx_->game = nullptr;
        ctx_->field = nullptr;
    }
}

void GameManager::Start() {
    const GameOptions& go = ctx_->data->gameOptions;
    // Count the player's merges for the match-end report.
    if (board)
        mergeSubscription_ = board->MergeEvents().Subscribe([this](int level) { ChangeMergeCount(level); });

    // Copy the tuning values the match may change.
    startManaCount = go.startManaCount;
    manaPerTime = go.manaPerTime;
    manaTime = go.manaTime;
    heroPrice = go.heroPrice;
    field_->SetSweepInterval(go.tickTime);
    buyCoolDown = go.buyCoolDown;
    castleUpgradeCosts = go.castleUpgradeCosts;

    // Towers and the tutorial's shorter matches.
    const int fights = ctx_->setup.fightCount;
    if (ctx_->TutorialFinished()) {
        field_->FillTowers();
    } else {
        if (fights == 0) endsInTimer /= 2;
        if (fights == 1) endsInTimer /= 1.5f;
        if (fights == 0) {
            firstTutorialFight_ = true;
            field_->HideTowers();
        } else {
            field_->FillTowers();
        }
    }

    // Starting mana; the second fight gives the opponent half.
    redMana = blueMana = startManaCount;
    if (fights == 1) redMana = startManaCount / 2;

    // The mana loop.
    StartRoutine(ManaLoop());

    // The player's side as the game handed it in.
    masterFromMetaParameters = ctx_->setup.villageParameters;
    masterFromMetaHeroesList = ctx_->setup.deck;
    if (aiDeckManager) aiDeckManager->Init();
    blueHeroDeckData = masterFromMetaHeroesList;
    BuildDeckTemplates(blueHeroDeckData, Team::blue, blueHeroDeck);

    // The opponent's deck.
    ChooseRedDeck();
    BuildDeckTemplates(redHeroDeckData, Team::red, redHeroDeck);

    // Displays, waves, camera, opponent.
    field_->GetCastlesHP();
    if (waveManager) waveManager->StartWaves();
    myTeam = Team::blue;
    const CameraViewpoint& vp = ctx_->data->scene.blueTeamCameraPos;
    ctx_->camera.LookAt({vp.position[0], vp.position[1], vp.position[2]},
                        {vp.target[0], vp.target[1], vp.target[2]});
    ctx_->camera.fovY = vp.fovY;
    if (opponent) opponent->Init();

    // Report the start.
    analytics::AnalyticsEvent e{"fight_start", {}};
    e.parameters["rating"] = ctx_->setup.rating;
    e.parameters["fightCount"] = fights;
    e.parameters["deck"] =
        analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(DeckJson(blueHeroDeckData));
    e.parameters["paramsFromMeta"] = analytics::ServicesAnalyticsEvents::ConvertListOfObjectsToJsonString(
        ParamsJson(masterFromMetaParameters));
    analytics::Send(std::move(e));
    if (ctx_->host) ctx_->host->OnMatchStarted(ctx_->setup);
    matchStarted_ = true;
}

void GameManager::ChooseRedDeck() {
    redHeroDeckData.clear();
    bool chosen = false;
    if (ctx_->TutorialFinished()) {
        const auto& predefined = ctx_->data->deckPatternsOptions.predefinedDecks;
        const int index = ctx_->setup.predefinedFightIndex;
        if (index < int(predefined.size())) {
            const PredefinedDecks* pick = nullptr;
            for (const auto& d : predefined)
                if (d.index == index) {
                    pick = &d;
                    break;
                }
            if (!pick && !predefined.empty()) pick = &predefined.front();
            if (pick) {
                redHeroDeckData = pick->heroes;
                chosen = true;
            }
        } else if (aiDeckManager) {
            if (auto deck = aiDeckManager->GetAIDeckHeroes(ctx_->setup.rating)) {
                redHeroDeckData = *deck;
                chosen = true;
            }
        }
    }
    if (!chosen) {
        engine::log::Info("Not Possible to build deck. Used Basic Deck");
        redHeroDeckData = ctx_->data->gameOptions.aiBaseDeck;
    }
}

void GameManager::BuildDeckTemplates(const std::vector<HeroesInfoForCore>& deck, Team team,
                                     std::vector<const ObjectTemplate*>& out) const {
    out.clear();
    for (const auto& entry : deck)
        for (const auto& h : ctx_->data->gameOptions.allHeroesTransforms)
            if (h.hero == entry.hero)
                if (const auto* t = ctx_->data->templates.Find(team == Team::blue ? h.heroTransformBlue
                                                                                  : h.heroTransformRed))
                    out.push_back(t);
}

engine::Routine GameManager::ManaLoop() {
    while (!gameIsOver) {
        AddManaTo(redMana, manaPerTime);
        AddManaTo(blueMana, manaPerTime);
        // Read anew before every wait, so the end-of-match boost takes effect at the next tick.
        co_await engine::WaitForSeconds(manaTime);
    }
}

void GameManager::Update() {
    const engine::Input& in = world().input;
    const float dt = time().deltaTime;

    // Development keys.
    if (in.GetKeyDown(engine::Key::Space)) ctx_->feedback.onCameraShake.Invoke();
    if (!gameIsOver) {
        if (in.GetKeyDown(engine::Key::M)) {
            AddManaTo(blueMana, 200);
        }
        if (in.GetKeyDown(engine::Key::T)) endsInTimer = 0;
        if (in.GetKeyDown(engine::Key::L)) {
            endsInTimer = 0;
            if (IUnit* g = field_->Gates(Team::blue)) g->parameters->hp = 0;
        }
        if (in.GetKeyDown(engine::Key::W))
            if (IUnit* g = field_->Gates(Team::red)) g->parameters->KillEntity();
    }

    if (!gameIsOver) {
        // The clock, and the time-out decided by the gates' hit points.
        endsInTimer -= dt;
        timeFromStart += dt;
        if (endsInTimer <= 0) {
            float red = field_->GatesHp(Team::red), blue = field_->GatesHp(Team::blue);
            Result r = red > blue ? Result::lose : (red < blue ? Result::win : Result::draw);
            ResultScreenTurnOn(r);
            ctx_->feedback.onCameraShake.Invoke();
        }
        // The mana boost near the end.
        const UpgradeOptions& up = ctx_->data->upgradeOptions;
        if (!isManaBuffed && endsInTimer <= up.buffManaTime) {
            isManaBuffed = true;
            manaTime *= up.manaBuffTimeCoef;
            display.doubleManaShown = true;
        }
        if (isManaBuffed && endsInTimer <= 12) display.finalCountdownShown = true;
        // The sweep, and the opponent's copy of its mana.
        field_->RemovalSweep(dt);
        opponentMana = redMana;
        if (opponent) opponent->SetMana(redMana);
    }
}

bool GameManager::CanBuyStatus(Product product, Team team) const {
    int mana = team == Team::blue ? blueMana : redMana;
    if (product == Product::buyHero) {
        if (mana < heroPrice) return false;
        if (team == Team::blue) return board && board->HasFreeSlot();
        return opponent && opponent->HasFreeSlot();
    }
    int level = team == Team::blue ? blueCastleLevel : redCastleLevel;
    if (level >= 5 || level - 1 >= int(castleUpgradeCosts.size())) return false;
    return mana >= castleUpgradeCosts[level - 1];
}

void GameManager::BuyItem(Product product, Team team) {
    if (product == Product::buyHero)
        BuyHeroForTheTeam(team);
    else
        BuyCastleUpgradeForTheTeam(team);
}

void GameManager::BuyHeroForTheTeam(Team team) {
    engine::Random& rng = world().random;
    if (team == Team::blue) {
        if (blueMana - heroPrice < 0 || blueHeroDeck.empty()) return;
        blueMana -= heroPrice;
        const ObjectTemplate* pick = blueHeroDeck[rng.Range(0, int(blueHeroDeck.size()))];
        if (isHeroReplaced) {
            for (const auto* t : blueHeroDeck)
                if (t->hero == Heroes::Tank) {
                    pick = t;
                    break;
                }
        }
        if (board) board->PlaceBoughtHero(pick);
        isHeroReplaced = false;
    } else {
        if (redMana - heroPrice < 0 || redHeroDeck.empty()) return;
        redMana -= heroPrice;
        const ObjectTemplate* pick = redHeroDeck[rng.Range(0, int(redHeroDeck.size()))];
        GameUnit unit{pick, {}, 1};
        field_->AddFieldUnit(Team::red, unit);
        if (opponent) opponent->AddHeroToBoard(unit);
    }
}

void GameManager::BuyCastleUpgradeForTheTeam(Team team) {
    int& level = team == Team::blue ? blueCastleLevel : redCastleLevel;
    int& mana = team == Team::blue ? blueMana : redMana;
    if (level > 4 || level - 1 >= int(castleUpgradeCosts.size())) return;
    int price = castleUpgradeCosts[level - 1];
    if (mana - price < 0) return;
    level += 1;
    mana -= price;
    buyCoolDown -= ctx_->data->gameOptions.coolDownDeltaByUpgrade;
    ctx_->feedback.onCastleUpgrade.Invoke(team);
    for (const auto& ref : field_->Towers(team))
        if (Tower* t = ref.get()) t->ChangeTowerParamsByCastleUpgrades(level);
}

void GameManager::BuyCastleForPlayer() {
    if (CanBuyStatus(Product::buyCastleUpgrade, Team::blue)) BuyCastleUpgradeForTheTeam(Team::blue);
}

void GameManager::AddMana(int mana, Team yieldedBy) {
    AddManaTo(yieldedBy == Team::blue ? redMana : blueMana, mana);
}

void GameManager::ShowManaDrop(const engine::Vec3& position, int mana, Team team) {
    if (team == Team::red) ctx_->feedback.onFloatingNumber.Invoke(position, mana, FloatingKind::Mana);
}

void GameManager::ShowCriticalHitText(const engine::Vec3& position) {
    ctx_->feedback.onFloatingNumber.Invoke(position, 0, FloatingKind::CriticalText);
}

void GameManager::ChangeMergeCount(int newMergeLevel) {
    countOfMerges += 1;
    sumOfMergeLevels += newMergeLevel;
    avgMergeLevel = float(sumOfMergeLevels / countOfMerges);
}

MatchResult GameManager::ResultRecord(Result r) const {
    MatchResult m;
    m.result = r;
    m.duration = timeFromStart;
    m.blueGatesHp = int(field_->GatesHp(Team::blue));
    m.redGatesHp = int(field_->GatesHp(Team::red));
    m.blueCastleLevel = blueCastleLevel;
    m.redCastleLevel = redCastleLevel;
    m.merges = countOfMerges;
    m.maxMergeLevel = maxMergeLevel;
    m.avgMergeLevel = avgMergeLevel;
    m.releases = heroSpawnManager ? heroSpawnManager->blueReleases : 0;
    m.redMerges = opponent ? opponent->MergeCount() : 0;
    m.redMaxMergeLevel = opponent ? opponent->MaxMergeLevel() : 1;
    m.redAvgMergeLevel = opponent ? opponent->AvgMergeLevel() : 0.0f;
    m.deck = blueHeroDeckData;
    m.redDeck = redHeroDeckData;
    m.villageParameters = masterFromMetaParameters;
    m.helpCountBuy = helpCount_Buy;
    m.helpCountRelease = helpCount_Release;
    return m;
}

void GameManager::ResultScreenTurnOn(Result r) {
    if (result) return;  // decided once
    result = r;
    gameIsOver = true;
    mergeSubscription_.Reset();
    ratingBeforeMatch = ctx_->setup.rating;

    // The host pays the rewards and keeps the profile; a headless match pays nothing.
    MatchRewards paid;
    if (ctx_->host) paid = ctx_->host->OnMatchEnded(ResultRecord(r));

    world().clock.timeScale = 0;
    display.rewards = paid;
}

void GameManager::LeaveMatch() {
    if (result) return;
    engine::log::Info("The player left the battle; it counts as lost");
    ResultScreenTurnOn(Result::lose);
}

uint64_t GameManager::StateHash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    auto mixf = [&mix](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        mix(bits);
    };
    mix(uint64_t(redMana));
    mix(uint64_t(blueMana));
    mix(uint64_t(redCastleLevel));
    mix(uint64_t(blueCastleLevel));
    mixf(endsInTimer);
    for (Team team : {Team::red, Team::blue})
        for (IUnit* s : field_->MainTargets(team)) mixf(s->parameters->hp);
    for (auto* list : {&field_->UnitList(Team::red), &field_->UnitList(Team::blue)}) {
        mix(list->size());
        for (Unit* u : *list) {
            engine::Vec3 p = u->gameObject()->position();
            mixf(p.x);
            mixf(p.z);
            mixf(u->parameters->hp);
        }
    }
    mix(world().random.StateHash());
    return h;
}

}  // namespace qb
