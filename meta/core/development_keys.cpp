/*
 * Turns key presses into direct calls on the profile, resources and statistics, testing each key
 * on its own, so several can act in one call.
 */
#include "meta/core/development_keys.h"

#include "meta/core/save_manager.h"
#include "meta/daily/in_game_statistics.h"
#include "meta/resources/resources_manager.h"

namespace qb {

void DevelopmentKeys::Update(const engine::Input& input) {
    using engine::Key;
    if (input.GetKeyDown(Key::S) && profile_) profile_->ReadSavedData();
    // Without resources even M and B do nothing, though they touch only the statistics; S has
    // already been handled.
    if (!resources_) return;
    if (input.GetKeyDown(Key::Num1)) resources_->AddCurrency(CurrencyType::currency_hard, 100, "Cheat");
    if (input.GetKeyDown(Key::G)) resources_->AddCurrency(CurrencyType::currency_soft_core, 1000000, "Cheat");
    if (input.GetKeyDown(Key::A)) resources_->AddCurrency(CurrencyType::seasonPoints, 200, "Cheat");
    if (input.GetKeyDown(Key::M) && statistics_) statistics_->IncrementParameter(InGameStat::merge_n_times);
    if (input.GetKeyDown(Key::B) && statistics_)
        for (auto& [id, value] : statistics_->dailyParams) value = 0;
}

}  // namespace qb
