/*
 * Reads the economy lab's players from one JSON file and returns them only if the whole file is
 * free of faults. Loading the list calls the persona reader for each element, which in turn calls
 * the spending reader. Both carry on after most faults, so that one run reports as many as it can.
 */
#include "config/economy_personas.h"

#include <algorithm>

#include "config/json_reader.h"

namespace qb {

static const char* const kSpendingSteps[] = {"chests", "cards", "village"};

static bool ReadValue(const JsonNode& node, PersonaSpending& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = true;
    if (r.Required("order", out.order)) {
        // Required succeeds only when every element was read, so i is also the element's index in
        // the JSON. Repeats are sought among the entries before i: chests, cards, chests puts the
        // fault on order[2]. Leaving a step out is accepted.
        for (size_t i = 0; i < out.order.size(); ++i) {
            const std::string& step = out.order[i];
            JsonNode at = r.Member("order").Element(i);
            if (std::find(std::begin(kSpendingSteps), std::end(kSpendingSteps), step) ==
                std::end(kSpendingSteps)) {
                at.Error("'" + step + "' is not one of chests, cards, village");
                ok = false;
            } else if (std::find(out.order.begin(), out.order.begin() + long(i), step) !=
                       out.order.begin() + long(i)) {
                at.Error("'" + step + "' is listed twice");
                ok = false;
            }
        }
    } else {
        ok = false;
    }
    r.Optional("buyChests", out.buyChests);
    r.Optional("gemsForGold", out.gemsForGold);
    r.Optional("housesPerVisit", out.housesPerVisit, Between(0, 10));
    r.Optional("saveGoldForCards", out.saveGoldForCards);
    return ok;
}

static bool ReadValue(const JsonNode& node, Persona& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("name", out.name);
    if (ok && out.name.empty()) {
        r.Member("name").Error("a persona needs a name");
        ok = false;
    }
    if (r.Required("sessionHours", out.sessionHours)) {
        if (out.sessionHours.empty()) {
            r.Member("sessionHours").Error("a persona plays at least one session a day");
            ok = false;
        }
        for (size_t i = 0; i < out.sessionHours.size(); ++i) {
            JsonNode at = r.Member("sessionHours").Element(i);
            if (!at.CheckLimits(out.sessionHours[i], {0.0, 24.0, false, true})) ok = false;
            if (i > 0 && out.sessionHours[i] <= out.sessionHours[i - 1]) {
                at.Error("the hours must rise through the day");
                ok = false;
            }
        }
    } else {
        ok = false;
    }
    // The read stands left of && so that it runs even after an earlier fault; skipped, its key
    // would be reported as unknown.
    ok = r.Required("sessionMinutes", out.sessionMinutes, Between(1, 240)) && ok;
    r.Optional("startJitterMinutes", out.startJitterMinutes, Between(0, 120));
    ok = r.Required("spending", out.spending) && ok;
    return ok;
}

std::vector<std::string> EconomyDataFiles() {
    return {kPersonasPath};
}

std::optional<std::vector<Persona>> LoadPersonas(const engine::AssetProvider& assets, DataErrors& errors) {
    const size_t before = errors.size();
    std::vector<Persona> personas;
    LoadObjectFile(assets, kPersonasPath, errors, [&](ObjectReader& r) {
        if (!r.Required("personas", personas)) return;
        // Each pair is compared once and the later persona gets the fault; three sharing a name
        // give three faults.
        for (size_t i = 0; i < personas.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (personas[i].name == personas[j].name)
                    r.Member("personas")
                        .Element(i)
                        .Member("name")
                        .Error("'" + personas[i].name + "' names two personas");
    });
    // Compared with the count at the start, because the list may already hold other files' faults.
    // Bad optional values and unknown keys leave the readers' results true, so only the count
    // catches them.
    if (errors.size() != before) return std::nullopt;
    return personas;
}

}  // namespace qb
