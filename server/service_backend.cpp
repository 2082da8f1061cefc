// The backend half of the service (custom-id sign-in, display names, statistics, leaderboards,
// time) and the analytics intake.
#include <ctime>
#include <limits>
#include <set>

#include <spdlog/spdlog.h>

#include "server/service.h"
#include "server/tokens.h"

namespace qb::server {

namespace {

// Looks up a field for the handlers below. A missing field comes back as the shared static null,
// so callers treat absent and explicit null alike and refuse or default it with their own type
// test. The result refers into `body` (or to that static), so it must not outlive the body. Text,
// arrays and null in place of an object are refused here, which spares each handler its own test.
const json& Member(const json& body, const char* name) {
    static const json null;
    if (!body.is_object()) throw ApiError(400, "invalid_request", "the request body must be a JSON object");
    auto it = body.find(name);
    return it == body.end() ? null : *it;
}

}  // namespace

void Service::LoadRankIndex() {
    // In batches, so a shared index takes a million rows in a few thousand round trips.
    constexpr size_t kBatch = 4096;
    std::vector<StatRecord> batch;
    batch.reserve(kBatch);
    // Rows are handed on as they are read, so no more than one batch is held in memory; clearing
    // the vector keeps its reserved capacity for the next one.
    storage_.ForEachStatistic([&](const StatRecord& s) {
        batch.push_back(s);
        if (batch.size() == kBatch) {
            ranks_->Apply(batch);
            batch.clear();
        }
    });
    // The rows left after the last full batch. With 10000 rows the callback applies two batches of
    // 4096 and this line the remaining 1808; an exact multiple of 4096, or an empty table, leaves
    // nothing to apply.
    if (!batch.empty()) ranks_->Apply(batch);
}

// Turns a game-services access token into a backend session ticket, making the backend player on
// the way if the caller asks for it. The token is checked before the body is looked at, and
// ownership before the player is looked up, so the 404 for a missing player is only ever told to
// the account it concerns.
json Service::BackendLogin(const std::string& access_token, const json& body) {
    // The custom id is a game-services player id, and only that player's own access token proves
    // the caller owns it: an id alone opens nothing.
    AccountId account = Authenticate(access_token, TokenKind::Access);
    const json& custom_id = Member(body, "custom_id");
    // The length is counted in bytes, and the type test must come first: get_ref throws its own
    // JSON error, not an ApiError, on a value that is not a string.
    if (!custom_id.is_string() || custom_id.get_ref<const std::string&>().empty() ||
        custom_id.get_ref<const std::string&>().size() > 128)
        throw ApiError(400, "invalid_request", "'custom_id' must be a non-empty string");
    const json& create = Member(body, "create_account");
    if (!create.is_null() && !create.is_boolean())
        throw ApiError(400, "invalid_request", "'create_account' must be a boolean");
    auto record = RequireAccount(account);
    if (record.player_id != custom_id.get<std::string>())
        throw ApiError(403, "not_owner", "the access token does not belong to this custom id");

    bool created = false;
    std::optional<BackendPlayer> player = storage_.GetBackendPlayer(account);
    if (!player) {
        // An absent, null or false `create_account` means look up only. The boolean test also
        // keeps get<bool> from throwing on null.
        if (!create.is_boolean() || !create.get<bool>())
            throw ApiError(404, "backend_player_not_found", "no backend player exists for this custom id");
        // Another login may have made the player since the lookup above, so the answer takes both
        // the record and the `was_created` flag from storage and does not assume that this call
        // created it.
        auto [p, was_created] = storage_.EnsureBackendPlayer(account, NewPublicId(), Now());
        player = p;
        created = was_created;
    }
    std::string ticket = IssueToken(account, TokenKind::Backend, config_.backend_ttl);
    return {{"session_ticket", ticket},
            {"expires_at", Now() + config_.backend_ttl},
            {"player_id", player->backend_id},
            {"newly_created", created}};
}

// Validates the name in its normalised form, and that same form is stored and returned, so the
// reply can differ from what the client sent. The account needs a backend player already, which
// BackendLogin makes.
json Service::SetDisplayName(AccountId account, const json& body) {
    const json& name = Member(body, "display_name");
    if (!name.is_string()) throw ApiError(400, "invalid_request", "'display_name' must be a string");
    std::string reason;
    auto normalized = NormalizeDisplayName(name.get<std::string>(), reason);
    if (!normalized) throw ApiError(422, "invalid_display_name", reason);
    int64_t length = DisplayNameLength(*normalized);
    if (length < 0)
        throw ApiError(422, "invalid_display_name",
                       "display name must be valid text without control characters");
    // The limits are unsigned constants and the length is signed; casting the limits keeps the
    // comparison signed. Both ends are allowed, so 3 and 25 pass while 2 and 26 are refused.
    if (length < static_cast<int64_t>(Limits::kMinDisplayName) ||
        length > static_cast<int64_t>(Limits::kMaxDisplayName))
        throw ApiError(422, "invalid_display_name",
                       "display name for the user - must be between 3 and 25 characters");
    if (!storage_.GetBackendPlayer(account))
        throw ApiError(404, "backend_player_not_found", "no backend player exists for this account");
    storage_.SetDisplayName(account, *normalized);
    return {{"display_name", *normalized}};
}

// An update is taken whole or refused whole: format, player, score rule and quota are all checked
// before the first write, so one bad entry keeps the good ones from being stored too. Format
// errors are gathered and reported together, whereas the later checks stop at the first refusal.
json Service::UpdateStatistics(AccountId account, const json& body) {
    const json& stats = Member(body, "statistics");
    if (!stats.is_array() || stats.empty())
        throw ApiError(400, "invalid_request", "'statistics' must be a non-empty array");
    if (stats.size() > Limits::kMaxStatisticsPerUpdate)
        throw ApiError(422, "validation_error", "too many statistics in one update");
    std::vector<std::pair<std::string, int64_t>> updates;
    std::set<std::string> seen;
    json details = json::array();
    for (const auto& s : stats) {
        // There is no usable name to report here, so the entry's own JSON text serves as the key
        // of the detail.
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
            details.push_back(
                {{"key", s.dump()}, {"field", "name"}, {"messages", {"a statistic needs a name"}}});
            continue;
        }
        std::string name = s["name"].get<std::string>();
        // The order matters: an invalid name never enters `seen`, and a valid one is entered even
        // if its value fails below. A repeat is therefore reported as a name error, and no name
        // can reach storage twice in one update.
        if (!ValidName(name) || !seen.insert(name).second) {
            details.push_back({{"key", name},
                               {"field", "name"},
                               {"messages", {"1 to 64 letters, digits or '_', once per update"}}});
            continue;
        }
        // A missing value becomes a null, which fails both number tests below and is reported like
        // a wrong type. The conditional yields a temporary, which the const reference keeps alive
        // for the rest of this iteration.
        const json& v = s.contains("value") ? s["value"] : json();
        // Range-checked in the value's own type: an unsigned number above INT64_MAX read as int64_t
        // would wrap to a small negative one.
        bool in_range = v.is_number_unsigned()
                            ? v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                        : v.is_number_integer() ? v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                                      v.get<int64_t>() <= std::numeric_limits<int32_t>::max()
                                                : false;
        // 2147483647 and -2147483648 pass, while 2147483648 is refused. So is 5.0, because the
        // JSON library holds it as a floating-point number, not an integer.
        if (!in_range) {
            details.push_back(
                {{"key", name}, {"field", "value"}, {"messages", {"a 32-bit integer is required"}}});
            continue;
        }
        updates.emplace_back(name, v.get<int64_t>());
    }
    if (!details.empty()) throw ApiError(422, "validation_error", "some statistics are not valid", details);
    // The record is needed for more than the 404: its creation time starts the clock for a rating
    // that has never been stored.
    auto player = storage_.GetBackendPlayer(account);
    if (!player) throw ApiError(404, "backend_player_not_found", "no backend player exists for this account");
    // Only the one statistic named by the rules is held to them; without rules the 32-bit range is
    // the sole limit on a value.
    if (const auto& rules = config_.score_rules) {
        for (const auto& [name, value] : updates) {
            if (name != rules->statistic) continue;
            // From the last rating stored (a new player's start before the first), as far as the
            // fights that fit in the time since can carry it.
            int64_t from = rules->start_rating, since = player->created_at;
            for (const auto& s : storage_.GetStatistics(account)) {
                if (s.name != name) continue;
                from = s.value;
                // A stored row with no update time still supplies the rating to start from, but
                // the time is then measured from the player's creation.
                if (s.updated_at > 0) since = s.updated_at;
            }
            int64_t elapsed = Now() - since;
            int64_t fights = rules->FightsIn(elapsed);
            auto [low, high] = rules->Reach(from, fights);
            // Both bounds are allowed: with a reach of 900 to 1100, a rating of 1100 is stored and
            // 1101 refused. The refusal covers the other statistics in the same update as well.
            if (value < low || value > high) {
                spdlog::warn(
                    "implausible score refused: account {} {} from {} to {} in {} s (at most {} fights: {} "
                    "to {})",
                    account, name, from, value, elapsed, fights, low, high);
                throw ApiError(
                    422, "implausible_score",
                    "the rating cannot have moved from " + std::to_string(from) + " to " +
                        std::to_string(value) + " in the fights since it was stored",
                    json::array(
                        {{{"key", name},
                          {"field", "value"},
                          {"messages",
                           {"between " + std::to_string(low) + " and " + std::to_string(high) + " now"}}}}));
            }
        }
    }
    AccountUsage usage = storage_.GetUsage(account, {});
    // A cheap first test that counts every update as a new statistic. Only when that could pass
    // the quota are the stored names read, to count the new ones exactly. With a quota of 200, 198
    // kept and 5 sent, 203 leads to the exact count; if 3 of the 5 exist already, the total is 200
    // and the update goes through.
    if (usage.statistics + static_cast<int64_t>(updates.size()) > config_.quotas.statistics) {
        std::set<std::string> have;
        for (const auto& s : storage_.GetStatistics(account)) have.insert(s.name);
        int64_t added = 0;
        for (const auto& [name, value] : updates) added += have.count(name) ? 0 : 1;
        // With nothing added the update passes even if the account is already above the quota, for
        // instance after the quota was lowered, so existing statistics can still be updated.
        if (added > 0 && usage.statistics + added > config_.quotas.statistics)
            throw ApiError(
                403, "quota_exceeded",
                "the player may keep at most " + std::to_string(config_.quotas.statistics) + " statistics");
    }
    json out = json::array();
    // The database comes first and the rank index second: if the write throws, the index is left
    // untouched. Both the index and the reply use the records storage hands back, not the values
    // in the request.
    auto written = storage_.SetStatistics(account, updates, Now());
    ranks_->Apply(written);
    for (const auto& s : written) out.push_back({{"name", s.name}, {"value", s.value}});
    return {{"statistics", out}};
}

json Service::GetStatistics(AccountId account) {
    // Made an array explicitly, so a player without statistics gets an empty list; a default json
    // value would be sent as null.
    json out = json::array();
    for (const auto& s : storage_.GetStatistics(account))
        out.push_back({{"name", s.name}, {"value", s.value}});
    return {{"statistics", out}};
}

namespace {

// Joins ranked entries to their players and keeps the order of the entries. Positions come from
// the index and are not renumbered, so when a player is gone the reply has a gap: 4, 5, 6 becomes
// 4, 6. A page can therefore be shorter than the count asked for.
json EntriesJson(Storage& storage, const std::vector<RankedEntry>& entries) {
    std::vector<AccountId> ids;
    for (const auto& e : entries) ids.push_back(e.account);
    // One lookup for the whole page, in place of one per entry.
    auto players = storage.GetBackendPlayers(ids);
    json out = json::array();
    for (const auto& e : entries) {
        auto it = players.find(e.account);
        if (it == players.end()) continue;  // deleted between the index read and this one
        out.push_back({{"player_id", it->second.backend_id},
                       {"display_name", it->second.display_name},
                       {"position", e.position},
                       {"stat_value", e.value}});
    }
    return out;
}

// Shared by both leaderboard calls and run before they touch the index. The upper limit on the
// count also bounds the number of players EntriesJson has to look up.
void CheckStatisticAndCount(const std::string& statistic, int64_t count) {
    if (!Service::ValidName(statistic))
        throw ApiError(400, "invalid_request", "'statistic' must be 1 to 64 letters, digits or '_'");
    if (count < 1 || count > Limits::kMaxLeaderboardCount)
        throw ApiError(400, "invalid_request", "'count' must be between 1 and 100");
}

}  // namespace

// Returns one page of a ranking, read from the rank index, with names and public ids added from
// storage. `start` uses the same zero-based positions as LeaderboardAroundPlayer.
json Service::Leaderboard(const std::string& statistic, int64_t start, int64_t count) {
    CheckStatisticAndCount(statistic, count);
    if (start < 0) throw ApiError(400, "invalid_request", "'start' must not be negative");
    std::vector<RankedEntry> entries = ranks_->Range(statistic, start, count);
    return {{"statistic", statistic}, {"entries", EntriesJson(storage_, entries)}};
}

json Service::LeaderboardAroundPlayer(AccountId account, const std::string& statistic, int64_t count) {
    CheckStatisticAndCount(statistic, count);
    std::vector<RankedEntry> entries;
    // A player with no entry for this statistic gets an empty list, not an error.
    if (auto own = ranks_->Find(statistic, account)) {
        // The player sits in the middle of the window, or as near to it as the top allows.
        int64_t start = std::max<int64_t>(0, own->position - (count - 1) / 2);
        // Position 10 with a count of 5 starts at 8 and covers 8 to 12. An even count puts the
        // extra place below the player: a count of 4 starts at 9. Position 1 with a count of 5
        // would start at -1 and is moved to 0. The window is not moved up at the bottom, so the
        // last player of a board sees fewer entries.
        entries = ranks_->Range(statistic, start, count);
    }
    return {{"statistic", statistic}, {"entries", EntriesJson(storage_, entries)}};
}

json Service::Time() const {
    int64_t now = Now() + config_.clock_offset;
    std::time_t t = static_cast<std::time_t>(now);
    std::tm utc{};
    // The reentrant form writes into the local struct; plain gmtime returns a shared buffer that
    // concurrent requests could overwrite.
    gmtime_r(&t, &utc);
    char text[32];
    // A date with a four-digit year takes 20 characters and a terminator, well within the buffer.
    // The Z holds because the fields were broken down as UTC.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return {{"unix", now}, {"utc", text}};
}

// ---- analytics ----

json Service::Consents(AccountId account) {
    auto granted = storage_.GetConsents(account);
    // `missing` is the required names less the granted ones, in the order of the configuration.
    // With a and b required and b and c granted, it is just a; c still shows under `granted`.
    // AddEvents refuses events while this list is not empty.
    std::set<std::string> have(granted.begin(), granted.end());
    json missing = json::array();
    for (const auto& r : config_.required_consents)
        if (!have.count(r)) missing.push_back(r);
    return {{"required", config_.required_consents}, {"granted", granted}, {"missing", missing}};
}

json Service::GrantConsents(AccountId account, const json& body) {
    const json& granted = Member(body, "granted");
    if (!granted.is_array() || granted.size() > 32)
        throw ApiError(400, "invalid_request", "'granted' must be an array of consent names");
    std::vector<std::string> names;
    // Every name is checked before any is stored, so one bad name leaves the grants as they were.
    // An empty array is accepted and simply returns the current state.
    for (const auto& g : granted) {
        if (!g.is_string() || !ValidName(g.get<std::string>()))
            throw ApiError(400, "invalid_request", "a consent name is 1 to 64 letters, digits or '_'");
        names.push_back(g.get<std::string>());
    }
    storage_.GrantConsents(account, names, Now());
    // The reply is read back from storage, so it also shows earlier grants and what is still
    // missing.
    return Consents(account);
}

// Checks a batch of analytics events, then the player's consents, then the quotas, and stores the
// batch only if all three pass. Format comes first, so a malformed batch gets 422 even from a
// player who has not consented.
json Service::AddEvents(AccountId account, const json& body) {
    const json& events = Member(body, "events");
    if (!events.is_array() || events.empty())
        throw ApiError(400, "invalid_request", "'events' must be a non-empty array");
    if (events.size() > Limits::kMaxEventsPerRequest)
        throw ApiError(422, "validation_error", "too many events in one request");
    std::vector<AnalyticsEvent> stored;
    json details = json::array();
    for (size_t i = 0; i < events.size(); ++i) {
        const json& e = events[i];
        // Events have no unique name to report, so errors point to the zero-based place in the
        // request.
        std::string where = "events[" + std::to_string(i) + "]";
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() ||
            !ValidName(e["name"].get<std::string>())) {
            details.push_back(
                {{"key", where}, {"field", "name"}, {"messages", {"1 to 64 letters, digits or '_'"}}});
            continue;
        }
        // Absent parameters count as none, but an explicit null is refused because it is not an
        // object.
        json params = e.contains("params") ? e["params"] : json::object();
        if (!params.is_object() || params.size() > Limits::kMaxParamsPerEvent) {
            details.push_back(
                {{"key", where}, {"field", "params"}, {"messages", {"at most 50 named parameters"}}});
            continue;
        }
        json typed = json::object();
        bool ok = true;
        // Each value is stored with its type beside it: "hp": 3 becomes "hp": {"type": "int",
        // "value": 3}. Null, arrays and nested objects get no type and are refused. A bad
        // parameter does not end the loop, so one reply names all of them.
        for (const auto& [k, v] : params.items()) {
            const char* type = v.is_boolean()          ? "bool"
                               : v.is_number_integer() ? "int"
                               : v.is_number_float()   ? "float"
                               : v.is_string()         ? "string"
                                                       : nullptr;
            if (!ValidName(k) || !type ||
                (v.is_string() && v.get_ref<const std::string&>().size() > Limits::kMaxParamString)) {
                details.push_back(
                    {{"key", where},
                     {"field", "params." + k},
                     {"messages",
                      {"a parameter is a bool, integer, number or string of at most 1024 bytes"}}});
                ok = false;
                continue;
            }
            typed[k] = {{"type", type}, {"value", v}};
        }
        // The client's id makes a retry harmless; its time says when the event happened, which
        // for an event kept offline can be days before it arrives.
        std::string event_id;
        if (e.contains("id")) {
            const json& id = e["id"];
            if (!id.is_string() || !ValidEventId(id.get_ref<const std::string&>())) {
                details.push_back(
                    {{"key", where}, {"field", "id"}, {"messages", {"1 to 64 letters, digits, '_' or '-'"}}});
                ok = false;
            } else {
                event_id = id.get<std::string>();
            }
        }
        // Zero stands for an event sent without a time, which is why a client may not send zero
        // itself.
        int64_t occurred_at = 0;
        if (e.contains("at")) {
            const json& at = e["at"];
            // An unsigned number above the signed 64-bit range turns negative when read as
            // int64_t, so the same test refuses it.
            if (!at.is_number_integer() || at.get<int64_t>() <= 0) {
                details.push_back(
                    {{"key", where}, {"field", "at"}, {"messages", {"a Unix time in seconds"}}});
                ok = false;
            } else {
                occurred_at = at.get<int64_t>();
            }
        }
        if (ok) stored.push_back({e["name"].get<std::string>(), typed.dump(), Now(), event_id, occurred_at});
    }
    // Any error refuses the whole batch, so past this point `stored` holds one entry for every
    // event in the request.
    if (!details.empty()) throw ApiError(422, "validation_error", "some events are not valid", details);
    // Copied, not bound by reference: the object Consents returns is gone at the end of this
    // statement. The missing names travel in the error's details, so the client can tell what to
    // ask the player for.
    json missing = Consents(account)["missing"];
    if (!missing.empty())
        throw ApiError(403, "consent_required", "the player has not given the consents data collection needs",
                       missing);
    // The quotas are checked against the account's counters in the transaction that stores the
    // batch: one that would pass them stores nothing, and nothing stored before is touched.
    EventQuota quota{config_.quotas.events, config_.quotas.event_bytes, config_.quotas.event_bytes_per_day,
                     Now() / 86400};
    // The day in the quota is the clock divided by 86400, a whole number that steps at midnight
    // UTC: second 86399 is day 0 and second 86400 is day 1.
    EventsResult result = storage_.AddEventsWithin(account, stored, quota);
    // Every outcome but Stored throws, so the counts below describe a batch that was taken. Each
    // refusal has the same code and differs only in its message.
    switch (result.outcome) {
        case EventsResult::Outcome::Stored:
            break;
        case EventsResult::Outcome::TooManyEvents:
            throw ApiError(
                403, "quota_exceeded",
                "the account may keep at most " + std::to_string(config_.quotas.events) + " events");
        case EventsResult::Outcome::TooManyBytes:
            throw ApiError(403, "quota_exceeded",
                           "the account may keep at most " + std::to_string(config_.quotas.event_bytes) +
                               " bytes of analytics events");
        case EventsResult::Outcome::TooManyBytesToday:
            throw ApiError(403, "quota_exceeded",
                           "the account may send at most " +
                               std::to_string(config_.quotas.event_bytes_per_day) +
                               " bytes of analytics events a day; try again tomorrow (UTC)");
    }
    // If 10 events are sent and 3 were delivered before, the reply is 10 accepted, 7 stored and 3
    // duplicates.
    size_t fresh = result.stored;
    // A repeat of an event already delivered is accepted (the client may forget it) but not kept.
    return {{"accepted", stored.size()}, {"stored", fresh}, {"duplicates", stored.size() - fresh}};
}

}  // namespace qb::server
