// A class of the battle as data names it (a template's heroClass, unitClass, walker, weapon or
// projectileClass, which config/hero_kinds.h gives each hero kind), and how the spawner adds its
// component to an object of that template.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "battle/battle_context.h"
#include "config/templates.h"
#include "engine/game_object.h"

namespace qb {

template <typename T>
struct NamedClass {
    std::string_view name;
    T* (*make)(BattleContext& ctx, engine::GameObject* go, const ObjectTemplate& tmpl);
};

template <typename T>
const NamedClass<T>* FindClass(std::span<const NamedClass<T>> classes, std::string_view name) {
    for (const auto& c : classes)
        if (c.name == name) return &c;
    return nullptr;
}

// "A, B, C", for an error that says what a name could have been.
template <typename T>
std::string ClassNames(std::span<const NamedClass<T>> classes) {
    std::string out;
    for (const auto& c : classes) out += (out.empty() ? "" : ", ") + std::string(c.name);
    return out;
}

}  // namespace qb
