// The economy lab's page: one self-contained HTML file (nothing from the network) with inline SVG
// charts of a lab summary (progress over days, currency flows, weekly win rate, sessions that
// brought something new) and the targets table.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qb::app {

std::string EconomyPage(const nlohmann::ordered_json& summary);

}  // namespace qb::app
