// Builds scene objects from templates: the components each kind of object gets, its collider,
// its navigation agent. Every object of a battle is made here.
#pragma once

#include <optional>
#include <string>

#include "battle/battle_context.h"
#include "config/templates.h"
#include "engine/game_object.h"

namespace qb {

// Creates the template's object at `position` facing `yaw` degrees under `parent`. Combat entities
// take `team` when given, else the template's own side.
engine::GameObject* SpawnTemplate(BattleContext& ctx, engine::World& world, const ObjectTemplate& tmpl,
                                  const engine::Vec3& position, float yaw, engine::GameObject* parent,
                                  std::optional<Team> team = std::nullopt);

// Empty when the battle has a class for every class name the templates give (hero, walking unit,
// walker, weapon, projectile); else the first template whose name it lacks, with what it could be.
std::string CheckTemplateClasses(const TemplateLibrary& templates);

// Keeps a physics collider on the object's position and removes it with the object. Only a walking
// unit's collider moves; its walker tells it to follow, right after the walker has moved the unit
// in the late step (see UnitNavMesh::LateUpdate), so the collider takes no frame step of its own.
class ColliderComponent : public engine::Component {
public:
    ColliderComponent(BattleContext* ctx, engine::ColliderId collider, bool moves)
        : id(collider), ctx_(ctx), moves_(moves) {}
    engine::ColliderId id;
    // Moves the collider to where its object now stands.
    void Follow();
    void OnDestroy() override;
    void SetEnabled(bool on);

private:
    BattleContext* ctx_;
    bool moves_;
};

}  // namespace qb
