// The shipped tutorial records, and a scene of two buttons marked for the guided battle steps,
// for tests of the tutorial's own rules without a battle.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "analytics/analytics.h"
#include "config/tutorial_data.h"
#include "engine/assets.h"
#include "support/shipped_data.h"
#include "tutorial/tutorial_manager.h"

namespace qb::tuttest {

// A battle-like scene: the buy and castle buttons, each counting its presses, marked as the
// battle marks them.
struct FakeBattleScene {
    engine::Clock clock;
    SceneButton buy{"ButtonBuy"}, castle{"CastleUpgrade"};
    SceneElement buyElement{"ButtonBuy"}, castleElement{"CastleUpgrade"};
    int buys = 0, upgrades = 0;
    TutorialScene scene;
    engine::Subscription buySub, castleSub;

    FakeBattleScene() {
        buySub = buy.onClick.Subscribe([this] { ++buys; });
        castleSub = castle.onClick.Subscribe([this] { ++upgrades; });
        buyElement.SetCenter(400, 800, 160, 100);
        castleElement.SetCenter(400, 910, 160, 100);
        scene.id = StepScene::Core;
        scene.clock = &clock;
        scene.buttons = {&buy, &castle};
        using C = TutorialComponent;
        for (StepId id : {StepId::firstBattleIntro, StepId::mana, StepId::merge, StepId::mergeResult,
                          StepId::mergeResultDescr, StepId::fight, StepId::towers, StepId::towersUpgrade,
                          StepId::secondFight})
            scene.components.push_back(C{id, nullptr, nullptr, false});
        scene.components.push_back(C{StepId::buy, &buyElement, &buy, false});
        scene.components.push_back(C{StepId::buyAgain, &buyElement, &buy, false});
        scene.components.push_back(C{StepId::castle, &castleElement, nullptr, false});
        scene.components.push_back(C{StepId::towersUpgradeButton, &castleElement, &castle, false});
    }
};

// Collects the analytics events `tutorial` raises while it lives.
struct EventLog {
    std::vector<analytics::AnalyticsEvent> events;
    analytics::Analytics analytics;
    TutorialManager& tutorial;
    explicit EventLog(TutorialManager& t) : tutorial(t) {
        analytics.AddProvider([this](const analytics::AnalyticsEvent& e) { events.push_back(e); });
        tutorial.analytics = &analytics;
    }
    ~EventLog() { tutorial.analytics = nullptr; }
};

}  // namespace qb::tuttest
