// Reader of the tutorial's records. Besides the field checks, the step list must make a tutorial
// that can end: every step once, the finishing step last and only there, and every resume step one
// the list holds, since a restart during a step jumps to it.
#include <algorithm>
#include <set>

#include "config/json_reader.h"
#include "config/tutorial_data.h"
#include "engine/assets.h"

namespace qb {

// The first row that reaches the count wins, which is right only because LoadTutorialData insists
// on rising rows. With rows up to 2 and 5, count 2 takes the first, 3 the second and 6
// `otherwise`; an empty list also gives `otherwise`. The reference points into this object.
const HintSettings& TutorialHintsOptions::For(int fightCount) const {
    for (const auto& row : byFightCount)
        if (fightCount <= row.maxFightCount) return row;
    return otherwise;
}

// The tutorial's enumerations by name. Messages are built by appending: the shared reader's
// chained + trips a false GCC 12 -Wrestrict warning for these enumerations.
template <typename E>
static bool ReadNamed(const JsonNode& node, E& out) {
    std::string choices = EnumChoices(EnumNames<E>::names, EnumNames<E>::count);
    // Checked before get<std::string>(), which throws on a value of another type.
    if (!node.value().is_string()) {
        std::string m = "expected one of ";
        m.append(choices).append(", got ").append(node.value().type_name());
        node.Error(m);
        return false;
    }
    const std::string name = node.value().get<std::string>();
    auto parsed = EnumFromName<E>(name);
    if (!parsed) {
        std::string m = "'";
        m.append(name).append("' is not one of ").append(choices);
        node.Error(m);
        return false;
    }
    // Written only on success, so a failed read leaves the caller's default as it was.
    out = *parsed;
    return true;
}
static bool ReadValue(const JsonNode& node, StepId& out) {
    return ReadNamed(node, out);
}
static bool ReadValue(const JsonNode& node, Pos& out) {
    return ReadNamed(node, out);
}
// The type of `out` picks the table of names. Data spells GuideTap::continueStep as "continue",
// the one name here that differs from its enumerator.
static bool ReadValue(const JsonNode& node, GuideTap& out) {
    return ReadNamed(node, out);
}
static bool ReadValue(const JsonNode& node, FingerState& out) {
    return ReadNamed(node, out);
}
static bool ReadValue(const JsonNode& node, StepScene& out) {
    return ReadNamed(node, out);
}

// The result reflects the four required fields only. The checks that tie fields together go to the
// errors alone, and the loaders catch those by comparing error counts.
static bool ReadValue(const JsonNode& node, TutorialStepRecord& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    bool ok = r.Required("uid", out.uid);
    // The read stands left of `&&` so that it runs even when an earlier field failed; the other
    // way round, the first fault would hide the later ones.
    ok = r.Required("text", out.text) && ok;
    r.Optional("isLastStep", out.isLastStep);
    r.Optional("isStartedAfterPrevious", out.isStartedAfterPrevious);
    r.Optional("isButtonTrigger", out.isButtonTrigger);
    ok = r.Required("stepSceneId", out.stepSceneId) && ok;
    r.Optional("metaScreenTab", out.metaScreenTab);
    ok = r.Required("startFromStepIfCrashed", out.startFromStepIfCrashed) && ok;
    if (r.Has("character")) {
        // An explicit null means the same as leaving the key out: no guide. It is marked as read
        // here because no reader call takes it.
        if (r.Member("character").value().is_null()) {
            r.MarkRead("character");
        } else {
            // The reader fills a plain Pos, so the optional is set only after a good read and
            // stays empty otherwise.
            Pos p = Pos::LeftTop;
            if (r.Optional("character", p)) out.character = p;
        }
    }
    r.Optional("tap", out.tap);
    r.Optional("paused", out.paused);
    r.Optional("allButtonsOff", out.allButtonsOff);
    r.Optional("finger", out.finger);
    if (out.tap != GuideTap::none && !out.character)
        node.Error("a tap on the guide needs a guide: set \"character\"");
    // The text is required but may be empty, as long as the step shows no guide.
    if (out.character && out.text.empty()) r.Member("text").Error("a step that shows the guide needs a text");
    return ok;
}

static bool ReadValue(const JsonNode& node, HintSettings& out) {
    ObjectReader r(node);
    if (!r.IsObject()) return false;
    // Optional because `otherwise` uses this reader too and has no upper bound. A row that omits
    // it keeps 0, which the rising check refuses anywhere but in the first row.
    r.Optional("maxFightCount", out.maxFightCount, AtLeast(0));
    bool ok = r.Required("manaSize", out.manaSize, AtLeast(0));
    ok = r.Required("timeToBuy", out.timeToBuy, Above(0)) && ok;
    ok = r.Required("timeToDrop", out.timeToDrop, Above(0)) && ok;
    return r.Required("timeEnd", out.timeEnd, AtLeast(0)) && ok;
}

namespace {

// "'name' " followed by `what`, built by appending (GCC 12 warns wrongly on chained + here).
std::string StepMessage(StepId id, const char* what) {
    std::string m = "'";
    m.append(EnumName(id));
    m.append("' ");
    m.append(what);
    return m;
}

// Checks what a single step cannot show about itself. `steps` must match `list` index for index,
// since faults are placed by position.
void CheckStepList(const JsonNode& list, const std::vector<TutorialStepRecord>& steps,
                   std::span<const std::string_view> screens) {
    for (size_t i = 0; i < steps.size(); ++i)
        if (std::find(screens.begin(), screens.end(), steps[i].metaScreenTab) == screens.end()) {
            std::string m = "'";
            m.append(steps[i].metaScreenTab)
                .append("' is not one of ")
                .append(EnumChoices(screens.data(), int(screens.size())));
            list.Element(i).Member("metaScreenTab").Error(m);
        }
    // Without this an empty list would go through the loops below with no fault at all.
    if (steps.empty()) {
        list.Error("the tutorial needs at least one step");
        return;
    }
    std::set<StepId> held;
    for (size_t i = 0; i < steps.size(); ++i) {
        // insert() reports false in `second` when the uid is already held, so the fault lands on
        // the repeat and not on the first use.
        if (!held.insert(steps[i].uid).second)
            list.Element(i).Member("uid").Error(StepMessage(steps[i].uid, "is listed twice"));
        const bool last = i + 1 == steps.size();
        // One comparison finds both slips: a final step without the mark and an earlier step with
        // it. Of three steps, only index 2 may and must have it.
        if (steps[i].isLastStep != last)
            list.Element(i).Error(last ? "the last step must have \"isLastStep\": true (it ends the tutorial)"
                                       : "only the last step may have \"isLastStep\"");
    }
    // A separate pass, because a step may resume at one further down the list, so `held` must be
    // complete first.
    for (size_t i = 0; i < steps.size(); ++i)
        if (!held.count(steps[i].startFromStepIfCrashed))
            list.Element(i)
                .Member("startFromStepIfCrashed")
                .Error(StepMessage(steps[i].startFromStepIfCrashed, "is not in the list"));
}

// The list is checked only when it was read whole. The count is taken after that read, so the
// result speaks for the list checks; the callers keep their own count from before it.
bool ReadSteps(ObjectReader& r, std::vector<TutorialStepRecord>& steps,
               std::span<const std::string_view> screens) {
    if (!r.Required("steps", steps)) return false;
    size_t before = r.node().errors().size();
    CheckStepList(r.Member("steps"), steps, screens);
    return r.node().errors().size() == before;
}

}  // namespace

std::vector<std::string> TutorialDataFiles() {
    return {kTutorialStepsPath, kTutorialHintsPath};
}

std::optional<TutorialData> LoadTutorialData(const engine::AssetProvider& assets, DataErrors& errors,
                                             std::span<const std::string_view> metaScreens) {
    const size_t before = errors.size();
    TutorialData d;
    // The result is not used: the hints are read even when the steps failed, so both files' faults
    // come out in one run.
    LoadObjectFile(assets, kTutorialStepsPath, errors,
                   [&](ObjectReader& r) { return ReadSteps(r, d.steps, metaScreens); });
    LoadObjectFile(assets, kTutorialHintsPath, errors, [&](ObjectReader& r) {
        TutorialHintsOptions& h = d.hints;
        bool ok = r.Required("byFightCount", h.byFightCount);
        // Starts at 1 to compare each row with the one before, so an empty or single-row list
        // passes. Equal counts are a fault too: of two rows up to 3, For would never reach the
        // second.
        for (size_t i = 1; i < h.byFightCount.size(); ++i)
            if (h.byFightCount[i].maxFightCount <= h.byFightCount[i - 1].maxFightCount)
                r.Member("byFightCount").Element(i).Member("maxFightCount").Error("fight counts must rise");
        ok = r.Required("otherwise", h.otherwise) && ok;
        ok = r.Required("lastHintedFightCount", h.lastHintedFightCount, AtLeast(0)) && ok;
        // A factor below 1 would shorten the waits after each answered hint; exactly 1 keeps them
        // as they are.
        ok = r.Required("waitGrowth", h.waitGrowth, AtLeast(1)) && ok;
        ok = r.Required("maxCardsForBuyHint", h.maxCardsForBuyHint, AtLeast(0)) && ok;
        return r.Required("heroLeadToStop", h.heroLeadToStop, AtLeast(0)) && ok;
    });
    // Covers the faults of both files, including those that did not turn a read's result false.
    if (errors.size() != before) return std::nullopt;
    return d;
}

// Runs the same step checks as LoadTutorialData, but on text in memory and without the hints.
std::optional<std::vector<TutorialStepRecord>> ReadTutorialSteps(
    const std::string& text, const std::string& file, DataErrors& errors,
    std::span<const std::string_view> metaScreens) {
    const size_t before = errors.size();
    auto value = ParseJsonText(text, file, errors);
    std::vector<TutorialStepRecord> steps;
    // The order matters: `*value` is touched only once parsing has given a value. The lambda drops
    // the result of ReadSteps, so a bad list shows up in the error count below.
    if (!value ||
        !ReadObjectFile(*value, file, errors, [&](ObjectReader& r) { ReadSteps(r, steps, metaScreens); }))
        return std::nullopt;
    if (errors.size() != before) return std::nullopt;
    return steps;
}

}  // namespace qb
