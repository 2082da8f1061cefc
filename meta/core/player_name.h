// The player's generated name: two words of the configured list and a number, in the configured
// format ("{0} {1} {2:00000}"), given once to a profile that has none.
#pragma once

#include <string>
#include <vector>

#include "config/meta_options.h"
#include "engine/random.h"

namespace qb {

struct Save;

// Formats a name like "{0} {1} {2:00000}": indexed words, and a number zero-padded to the count
// of zeros after the colon.
std::string FormatName(const std::string& format, const std::vector<std::string>& args, int number);
std::string GenerateName(const ConfigAsset& config, engine::Random& random);
// Names a profile that has no name yet (from `random`, or a generator of its own when none).
void NameNewPlayer(Save& save, const ConfigAsset& config, engine::Random* random);

}  // namespace qb
