// The meta screens' own settings: how many coins fly at most, how long a reward card stays
// before a tap may close it, the web addresses the game links to, and the one-time rewards of
// the reward buttons. Read from Options/Meta/MetaUi.json.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/meta_options.h"

namespace qb {

// The sites the game links to; the numbers are fixed, the addresses are data.
enum class Site { facebook = 0, vwk_home = 1, google_play = 2 };
template <>
struct EnumNames<Site> {
    static constexpr std::string_view names[] = {"facebook", "vwk_home", "google_play"};
    static constexpr int count = 3;
};

// One authored reward of a one-time reward button: `type` is the button's kind ("facebook",
// "rateUs"), `id` the currency type, hero kind or chest id.
struct ButtonReward {
    std::string type;
    ResourceType resourceType = ResourceType::currency;
    int id = 0;
    int amount = 0;
};

struct MetaUiOptions {
    int maxFlyingResCount = 20;
    float pauseBeforeNewItem = 1;
    // Indexed by Site; every address is an http(s) address.
    std::array<std::string, 3> links;
    std::vector<ButtonReward> buttonsList;
    const std::string& Link(Site s) const { return links[size_t(s)]; }
};

inline constexpr const char* kMetaUiOptionsPath = "Options/Meta/MetaUi";

}  // namespace qb
