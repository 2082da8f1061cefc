#include "meta/village/village_scene.h"

#include "config/meta_data.h"
#include "engine/log.h"
#include "engine/world.h"
#include "meta/core/session.h"
#include "meta/village/village_bot.h"
#include "tutorial/meta_tutorial.h"

namespace qb {

VillageScene::VillageScene(Session& session, const MetaData& data,
                           const std::vector<HeroesTransforms>* heroes)
    : session_(session), heroes_(heroes) {
    board_ = std::make_unique<BoardController>(data.buildingsOptions, data.villageLayout);
    std::string error;
    if (workers_.Build(data.villageLayout, &error))
        board_->metaUnitController = &workers_;
    else
        engine::log::Warn("Village: no walking ground for the workers: " + error);
    MetaGameManager& meta = session_.meta;
    board_->meta = &meta;
    board_->tutorialMarks = &tutorial_;
    // The time away is paid on the server's clock only, so a wrong device clock cannot pay for
    // time that never passed. With no services at all the village stands at once, unpaid.
    board_->serverTimeKnown = [&meta] { return meta.currentServerTimestamp != 0; };
    board_->serverTimeUnavailable = [&s = session_] { return s.Offline(); };
    // A board handed in from outside (a test's) stays the one the profile sees.
    if (meta.board == nullptr) meta.board = board_.get();
}

VillageScene::~VillageScene() {
    OnDestroy();
}

void VillageScene::EnableAutoplay() {
    bot_ = std::make_unique<VillageBot>(*board_, session_.meta, heroes_);
    bot_->purchasesPerVisit = session_.spending.housesPerVisit;
    bot_->saveGoldForCards = session_.spending.saveGoldForCards;
}

void VillageScene::Update() {
    // The meta scene's tutorial takes the village's steps once it is there.
    if (!tutorial_.attached())
        if (auto* root = world().Find("MetaGameManager"))
            if (auto* mt = root->GetComponent<MetaTutorial>(); mt && mt->scene().id == StepScene::Meta)
                tutorial_.Attach(*mt, *board_);
    board_->WaitForClock(time().unscaledDeltaTime);
    board_->Update(time().deltaTime);
    tutorial_.Update(*board_);
}

void VillageScene::OnDestroy() {
    // The battle saves the profile while no village runs: the stored houses stay as they are.
    if (board_ && session_.meta.board == board_.get()) session_.meta.board = nullptr;
    board_->metaUnitController = nullptr;
}

VillageScene* AddVillage(engine::World& world, Session& session, const MetaData& data,
                         const std::vector<HeroesTransforms>* heroes, bool autoplay) {
    auto* v = world.CreateObject("Village")->AddComponent<VillageScene>(session, data, heroes);
    if (autoplay) v->EnableAutoplay();
    return v;
}

bool VillageAutoplayStep(engine::World& world) {
    auto* root = world.Find("Village");
    auto* v = root ? root->GetComponent<VillageScene>() : nullptr;
    if (!v || !v->bot()) return true;
    return v->bot()->Step();
}

}  // namespace qb
