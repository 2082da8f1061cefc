#include "meta/core/meta_game_manager.h"

namespace qb {

thread_local MetaGameManager* MetaGameManager::metaGame = nullptr;

std::vector<ParametersValue> MetaGameManager::DefaultParams() {
    std::vector<ParametersValue> out;
    for (int i = 0; i < EnumNames<Params>::count; ++i) out.push_back({Params(i), 0});
    return out;
}

void MetaGameManager::ChangeParameterValue(Params type, float value) {
    for (size_t i = 0; i < paramsValues.size() && i < size_t(EnumNames<Params>::count); ++i)
        if (paramsValues[i].type == type) paramsValues[i].value += value;
}

void MetaGameManager::SaveData() {
    ++saveRequests;
    if (onSave) onSave();
}

}  // namespace qb
