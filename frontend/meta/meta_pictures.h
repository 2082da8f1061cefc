// The named pictures of the collection and rating screens, for the UI painter: hero portraits
// ("portrait:Tank"), currencies ("currency:currency_soft_core"), leagues ("league:League1"),
// chests ("lootbox:1"), pictures the data names by asset path ("sprite:Chests/WoodenClosed", the
// "sprites" of data/Presentation/Pictures.json) and plain icons of the picture set
// ("icon:trophy-cup"). Each falls back to a drawn shape without the picture set, so a screen
// always reads.
#pragma once

#include <string>

#include "config/battle_types.h"
#include "config/chest_options.h"
#include "config/meta_options.h"
#include "engine/ui/ui.h"
#include "frontend/painter.h"

namespace qb {
class IResource;
struct BattleData;
}  // namespace qb

namespace frontend {

// The battle's hero catalogue, which says each hero's faction (the colour of its portrait).
void SetPictureCatalogue(const qb::BattleData* data);
qb::Faction HeroFaction(qb::Heroes hero);

std::string PortraitSprite(qb::Heroes hero);
std::string CurrencySprite(qb::CurrencyType type);
std::string LeagueSprite(const std::string& leagueIcon);
// A picture the data names by its asset path (a chest's closed or open picture, a currency pack).
std::string AssetSprite(const std::string& path);
// The chest table, whose closed pictures "lootbox:<id>" shows; without it every chest is alike.
void SetChestPictures(const qb::MetaLootboxesOptions* table);
// The picture of a reward: a chest, a hero's portrait or a currency.
std::string RewardSprite(const qb::IResource& reward);
// A reward in a few words: "100 Gold", "5 Ranger cards", "Chest".
std::string RewardText(const qb::IResource& reward);

// The hero's name and description on cards and popups, and the colour of its faction.
const std::string& HeroDisplayName(qb::Heroes hero);
const std::string& HeroDescription(qb::Heroes hero);
Rgba FactionColour(qb::Faction faction);
engine::ui::Color ToUiColor(Rgba c);

// Paints one of the pictures above; false for a name it does not know.
bool PaintMetaPicture(Painter& p, const std::string& sprite, const engine::ui::Rect& r, bool grey,
                      float alpha);

}  // namespace frontend
