/*
 * Gives a nameless profile a generated name: two words drawn from the configured list and a random
 * number, placed into a format string. A name already present is kept.
 */
#include "meta/core/player_name.h"

#include <cstdlib>

#include "meta/core/save.h"

namespace qb {

std::string FormatName(const std::string& format, const std::vector<std::string>& args, int number) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '{') {
            out += format[i];
            continue;
        }
        size_t close = format.find('}', i);
        // A brace that is never closed is copied as plain text with the rest of the format.
        if (close == std::string::npos) {
            out += format.substr(i);
            break;
        }
        std::string field = format.substr(i + 1, close - i - 1);
        std::string pad;
        if (auto colon = field.find(':'); colon != std::string::npos) {
            pad = field.substr(colon + 1);
            field = field.substr(0, colon);
        }
        // With two words, {0} and {1} are the words and {2} the number; a higher index adds
        // nothing.
        size_t index = size_t(std::atoi(field.c_str()));
        if (index < args.size()) {
            out += args[index];
        } else if (index == args.size()) {
            std::string digits = std::to_string(number);
            // Only the length of the text after the colon counts: {2:000} turns 7 into 007, while
            // 1234 stays whole.
            if (digits.size() < pad.size()) digits = std::string(pad.size() - digits.size(), '0') + digits;
            out += digits;
        }
        i = close;
    }
    return out;
}

std::string GenerateName(const ConfigAsset& config, engine::Random& random) {
    const auto& words = config.NamesGenerator;
    if (words.empty()) return "";
    int n = int(words.size());
    const std::string& first = words[random.Range(0, n)];
    // Drawn independently, so both words can be the same.
    const std::string& second = words[random.Range(0, n)];
    int number = random.Range(0, config.countNumbersInName);
    return FormatName(config.formatName, {first, second}, number);
}

void NameNewPlayer(Save& save, const ConfigAsset& config, engine::Random* random) {
    if (!save.Name.empty()) return;
    engine::Random fallback;
    save.Name = GenerateName(config, random ? *random : fallback);
}

}  // namespace qb
