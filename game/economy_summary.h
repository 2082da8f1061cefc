// The economy lab's verdict: from the players' day records, each persona's weekly figures and the
// targets a month of play is tuned to, each with its measured value and whether it passes.
#pragma once

#include <nlohmann/json.hpp>

namespace qb {

// The currencies a player spends; season points are the season road's progress, never spent.
inline constexpr const char* kSpentCurrencies[] = {"gems", "gold", "silver"};

// `players`: the records of one persona (PlayLabPlayer's). Returns {"weeks": [{"week", "days",
// "fights", "won", "lost", "drawn", "winRate", "sessions", "sessionsWithNew"}], "targets":
// [{"name", "target", "measured", "pass"}], "pass"}. Only whole weeks are judged.
nlohmann::ordered_json SummarizePersona(const nlohmann::ordered_json& players);

}  // namespace qb
