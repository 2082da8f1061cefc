/*
 * Carries out the account, token and cloud-store operations of the online services: methods check
 * the request, call Storage, build a JSON answer and throw ApiError with an HTTP status to refuse.
 * Sign-in ends in session and access tokens, of which storage receives only hashes, and
 * Authenticate later turns a token back into the account id that the account and cloud methods
 * take. Cloud values are kept as JSON text with a version row beside each key, and SaveItems
 * leaves the version check, the quotas and the write to a single storage call. The helpers at the
 * top validate JSON, UTF-8 and display names.
 */
#include "server/service.h"

#include <chrono>
#include <map>
#include <set>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include "server/tokens.h"

namespace qb::server {

namespace {

// Field returns a reference, so a missing member needs an object that outlives the call; this
// shared null is it.
const json kNull;

// A missing member and an explicit null look the same to callers. A body that is not an object is
// refused here, which spares each caller that check.
const json& Field(const json& body, const char* name) {
    if (!body.is_object()) throw ApiError(400, "invalid_request", "the request body must be a JSON object");
    auto it = body.find(name);
    return it == body.end() ? kNull : *it;
}

// The limit counts bytes of UTF-8, not characters. An empty string is refused like a missing one.
std::string RequireString(const json& body, const char* name, size_t max_length) {
    const json& v = Field(body, name);
    if (!v.is_string() || v.get_ref<const std::string&>().empty())
        throw ApiError(400, "invalid_request", std::string("'") + name + "' must be a non-empty string");
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() > max_length)
        throw ApiError(400, "invalid_request", std::string("'") + name + "' is too long");
    return s;
}

// Only a missing or null member counts as not given. A member that is present but empty, too long
// or not a string still throws, so a damaged session_token gives a 400 and does not pass for a
// fresh install.
std::optional<std::string> OptionalString(const json& body, const char* name, size_t max_length) {
    const json& v = Field(body, name);
    if (v.is_null()) return std::nullopt;
    return RequireString(body, name, max_length);
}

std::string RequireProvider(const json& body) {
    std::string provider = RequireString(body, "provider", 16);
    if (provider != "google" && provider != "apple")
        throw ApiError(400, "invalid_provider", "provider must be 'google' or 'apple'");
    return provider;
}

json Detail(const std::string& key, const std::string& field, std::vector<std::string> messages) {
    return {{"key", key}, {"field", field}, {"messages", std::move(messages)}};
}

std::string VersionKey(const std::string& key) {
    return CloudVersionKey(key);
}

// Gives 0, the version of a key without a stored one, both when the version row is missing and
// when its text is not a number. The caller must have loaded the version keys along with the
// values, or every version reads as 0.
int64_t StoredVersion(const std::map<std::string, std::string>& found, const std::string& key) {
    auto it = found.find(VersionKey(key));
    if (it == found.end()) return 0;
    try {
        return std::stoll(it->second);
    } catch (const std::exception&) {
        return 0;
    }
}

// Counts nesting while the parser streams the text, and stops it at the first value too deep.
class DepthCheck : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Returning false makes the parser stop at once, so depth_ stays one above the limit and
    // TooDeep can tell this stop from a syntax error. No end callback follows to lower it again.
    bool start_object(std::size_t) override { return ++depth_ <= Limits::kMaxJsonDepth; }
    bool key(string_t&) override { return true; }
    // The comma expression lowers the count and then returns true whatever the count is; returning
    // the count itself would stop the parser when the outermost value closes.
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_ <= Limits::kMaxJsonDepth; }
    bool end_array() override { return --depth_, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
    bool TooDeep() const { return depth_ > Limits::kMaxJsonDepth; }

private:
    int depth_ = 0;
};

// One decoded UTF-8 code point, or false for a malformed sequence.
bool NextCodePoint(std::string_view text, size_t& i, uint32_t& cp) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length. Continuation bytes (0x80 to 0xBF) and bytes from
    // 0xF8 up match no pattern and give 0, which is refused. The caller must pass an index inside
    // the text.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    // The lead byte's payload bits come first, then six bits from each continuation byte. For C3
    // A9 the lead gives 3, and 3 shifted left by 6 with 0x29 added is 0xE9, the letter é.
    cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. It refuses overlong
    // forms: C0 80 decodes to 0, which is below 0x80. Without it one character could be written as
    // several byte strings and slip past checks on its usual form.
    static constexpr uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // The index moves only on success, so after a failure it still points at the start of the bad
    // sequence.
    i += len;
    return true;
}

// Tab and line feed are left out on purpose of the caller: NormalizeDisplayName trims what this
// accepts and refuses control characters, so a tab at the edge of a name is an error and not
// trimmed.
bool IsSpace(uint32_t cp) {
    return cp == ' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Characters that show nothing, or reorder what is shown: a name made of them looks blank, and
// one holding them can pass for another player's name.
bool IsInvisibleOrBidi(uint32_t cp) {
    // The ranges also cover the zero-width joiner (U+200D), the variation selectors (U+FE00 to
    // U+FE0F) and the private use areas. Emoji sequences that need a joiner or a selector are
    // therefore refused, while a single emoji code point passes this test.
    return cp == 0xAD || cp == 0x34F || cp == 0x61C || cp == 0x115F || cp == 0x1160 || cp == 0x17B4 ||
           cp == 0x17B5 || (cp >= 0x180B && cp <= 0x180F) || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0x3164 ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || cp == 0xFFA0 || (cp >= 0xFFF0 && cp <= 0xFFFB) ||
           (cp >= 0x1D173 && cp <= 0x1D17A) || (cp >= 0xE0000 && cp <= 0xE0FFF) ||
           (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
}

// The canonical composed form (NFC) of valid UTF-8, so that a name typed with a decomposed accent
// ("e" + U+0301) and one typed with the precomposed letter are the same name.
std::optional<std::string> ComposeCanonically(const std::string& text) {
    // The NFC instance belongs to ICU and must not be deleted here. A failure to get it or to
    // normalize gives nullopt, which the caller turns into a refusal, so no uncomposed name gets
    // through.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

// ICU's spoof checker at the moderate restriction level: one script, or Latin with one other
// script that is not itself full of Latin look-alikes (Han with kana, Latin with Arabic, ...).
// "Аdmin" with a Cyrillic A mixes two scripts whose letters look the same, and is refused; a name
// written wholly in Cyrillic is not. Digits must come from one numbering system, so a name
// cannot pass for another with a look-alike digit either.
bool LooksLikeAnotherScript(const std::string& name) {
    // Wraps the ICU handle so that it is opened and configured once and closed at exit. If any
    // step of the set-up fails the pointer is left null, so a half-configured checker is never
    // used.
    struct Checker {
        USpoofChecker* checker = nullptr;
        Checker() {
            UErrorCode status = U_ZERO_ERROR;
            checker = uspoof_open(&status);
            if (U_FAILURE(status)) {
                checker = nullptr;
                return;
            }
            uspoof_setChecks(checker, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS, &status);
            uspoof_setRestrictionLevel(checker, USPOOF_MODERATELY_RESTRICTIVE);
            if (U_FAILURE(status)) {
                uspoof_close(checker);
                checker = nullptr;
            }
        }
        ~Checker() {
            if (checker) uspoof_close(checker);
        }
    };
    // A configured checker is safe to use from several threads at once.
    static const Checker shared;
    if (!shared.checker) return true;  // without the checker no mixed name is let through
    UErrorCode status = U_ZERO_ERROR;
    // The result is a bit mask of the failed checks, and 0 means that all passed. An ICU error
    // counts as a failed check, so true here means refuse, for whatever reason.
    int32_t result =
        uspoof_check2UTF8(shared.checker, name.data(), static_cast<int32_t>(name.size()), nullptr, &status);
    return U_FAILURE(status) || result != 0;
}

}  // namespace

// Parses twice: the first pass only streams the text through DepthCheck and builds nothing, so a
// deeply nested body is turned away before a tree exists for it. An empty body becomes an empty
// object, which lets requests without a body use the same field helpers.
json ParseRequestJson(std::string_view text) {
    if (text.empty()) return json::object();
    DepthCheck check;
    bool ok = json::sax_parse(text, &check, json::input_format_t::json, true, false);
    // This is asked before ok, because stopping for depth also makes sax_parse return false and
    // would otherwise be reported as a syntax error.
    if (check.TooDeep())
        throw ApiError(
            400, "invalid_json",
            "the request body nests deeper than " + std::to_string(Limits::kMaxJsonDepth) + " levels");
    if (!ok) throw ApiError(400, "invalid_json", "the request body is not valid JSON");
    // Exceptions are switched off here, since the first pass has already accepted the same text.
    return json::parse(text, nullptr, false);
}

// Decodes, trims, checks and then composes the name. On refusal it returns nullopt and puts a
// message for the player in reason; on success reason is left as it was. Length is not checked
// here: DisplayNameLength measures that.
std::optional<std::string> NormalizeDisplayName(const std::string& name, std::string& reason) {
    // The byte offsets let the trimmed range be cut out of the original string without encoding it
    // again. The whole name is decoded before any trimming, so one malformed byte anywhere refuses
    // it.
    std::vector<std::pair<size_t, uint32_t>> points;  // byte offset, code point
    for (size_t i = 0; i < name.size();) {
        size_t at = i;
        uint32_t cp = 0;
        if (!NextCodePoint(name, i, cp)) {
            reason = "display name must be valid text without control characters";
            return std::nullopt;
        }
        points.emplace_back(at, cp);
    }
    size_t first = 0, last = points.size();
    while (first < last && IsSpace(points[first].second)) ++first;
    while (last > first && IsSpace(points[last - 1].second)) --last;
    // Spaces inside the name are allowed but do not make it visible; at least one other character
    // has to remain.
    bool visible = false;
    for (size_t k = first; k < last; ++k) {
        uint32_t cp = points[k].second;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            reason = "display name must be valid text without control characters";
            return std::nullopt;
        }
        if (IsInvisibleOrBidi(cp)) {
            reason = "display name must not hold invisible or text-direction characters";
            return std::nullopt;
        }
        if (!IsSpace(cp)) visible = true;
    }
    // An empty or all-space name ends here, which also keeps the lookup of points[first] below
    // within the vector.
    if (!visible) {
        reason = "display name must not be blank";
        return std::nullopt;
    }
    size_t begin = points[first].first;
    // last is one past the final kept code point, so its offset is where the kept bytes end. For
    // two spaces, Bob and one space, first is 2 and last is 5, and bytes 2 to 4 are kept. If
    // nothing was trimmed at the end there is no such entry, and the string's size is used.
    size_t end = last < points.size() ? points[last].first : name.size();
    auto composed = ComposeCanonically(name.substr(begin, end - begin));
    if (!composed) {
        reason = "display name could not be put in its composed form";
        return std::nullopt;
    }
    // The check runs on the composed form, because that is the text returned to the caller.
    if (LooksLikeAnotherScript(*composed)) {
        reason = "display name mixes scripts whose letters look alike";
        return std::nullopt;
    }
    return composed;
}

// With ranks given, the service only borrows it and the caller must keep it alive; without it, the
// service owns a local board. ranks_ is set from own_ranks_, and members are initialised in the
// order the class declares them, so own_ranks_ has to stay declared ahead of ranks_.
Service::Service(Storage& storage, ServiceConfig config, Leaderboards* ranks)
    : storage_(storage),
      config_(std::move(config)),
      own_ranks_(ranks ? nullptr : std::make_unique<LocalLeaderboards>()),
      ranks_(ranks ? ranks : own_ranks_.get()) {
    // A clock already in the configuration is kept, which lets a caller control expiry times. The
    // default counts whole seconds since the Unix epoch, the unit that token lifetimes are added
    // to.
    if (!config_.clock) {
        config_.clock = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

// The loop variable is an unsigned char because isalnum is undefined for negative values, which
// bytes from 0x80 up would be where char is signed. The same holds for the two checks below.
bool Service::ValidKey(const std::string& key) {
    if (key.empty() || key.size() > Limits::kMaxKeyLength) return false;
    for (unsigned char c : key)
        if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
    return true;
}

bool Service::ValidEventId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

// Stricter than the key and event id checks: a hyphen is not accepted.
bool Service::ValidName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_')) return false;
    return true;
}

// Returns the length in UTF-16 code units, or -1 for malformed UTF-8 or a control character. The
// letter a followed by one emoji above U+FFFF counts 3, though it takes 5 bytes. An empty name
// gives 0, so a caller with a minimum length must check for that itself.
int64_t Service::DisplayNameLength(const std::string& name) {
    int64_t units = 0;
    size_t i = 0;
    while (i < name.size()) {
        auto c = static_cast<unsigned char>(name[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            return -1;
        }
        if (i + len > name.size()) return -1;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(name[i + k]);
            if ((cc & 0xC0) != 0x80) return -1;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return -1;
        // Code points from U+10000 up take a surrogate pair in UTF-16, hence two units.
        units += cp >= 0x10000 ? 2 : 1;
        i += len;
    }
    return units;
}

// ---- tokens ----

std::string Service::IssueToken(AccountId account, TokenKind kind, int64_t ttl) {
    // Indexed by the numeric value of TokenKind, so the order here must follow the enum, and a new
    // kind needs a prefix of its own or the index runs past the array.
    static constexpr const char* kPrefixes[] = {"qs_", "qa_", "qk_"};
    std::string token = NewToken(kPrefixes[static_cast<int>(kind)]);
    // Only the hash is stored; the token itself exists just in the return value and cannot be read
    // back later.
    storage_.PutToken(HashToken(token), TokenRecord{account, kind, Now() + ttl});
    return token;
}

// The length limit comes before hashing and the storage look-up, so an oversized string costs
// neither.
AccountId Service::Authenticate(const std::string& token, TokenKind kind) {
    if (token.empty() || token.size() > 128)
        throw ApiError(401, "invalid_token", "a valid access token is required");
    auto record = storage_.FindToken(HashToken(token));
    // A token of another kind gets the same answer as an unknown one, so a session token cannot
    // serve as an access token and the reply does not reveal that it exists.
    if (!record || record->kind != kind)
        throw ApiError(401, "invalid_token", "a valid access token is required");
    // The expiry second itself is already too late: a token issued at 1000 for 3600 seconds works
    // up to 4599 and is refused at 4600.
    if (record->expires_at <= Now()) throw ApiError(401, "token_expired", "the access token has expired");
    return record->account;
}

void Service::MaybePrune() {
    int64_t now = Now();
    int64_t last = last_prune_.load();
    // Lets a prune through at most once in 600 seconds. When several threads pass the time test
    // together, the exchange succeeds for one of them and the rest return, so a sign-in does not
    // wait for a prune another thread has taken on.
    if (now - last < 600 || !last_prune_.compare_exchange_strong(last, now)) return;
    storage_.PruneExpiredTokens(now);
}

// Creates an account under a fresh public id. A drawn id that already exists (a conflict) is drawn
// again; any other storage failure is a real fault and goes up as one. nullopt: the identity was
// linked by someone else in the meantime.
std::optional<AccountId> Service::NewAccount(const std::optional<Identity>& identity) {
    for (int attempt = 0;; ++attempt) {
        try {
            return storage_.CreateAccount(NewPublicId(), Now(), identity);
        } catch (const StorageConflict&) {
            // Attempts count from 0, so the fourth conflict in a row is passed on to the caller.
            // Each retry draws a new public id.
            if (attempt == 3) throw;
        }
    }
}

json Service::IssueSession(AccountId account, bool created) {
    // Looked up before any token is written, so an account that is gone leaves no tokens behind.
    auto record = RequireAccount(account);
    std::string session = IssueToken(account, TokenKind::Session, config_.session_ttl);
    std::string access = IssueToken(account, TokenKind::Access, config_.access_ttl);
    return {{"player_id", record.player_id},    {"access_token", access},
            {"expires_in", config_.access_ttl}, {"expires_at", Now() + config_.access_ttl},
            {"session_token", session},         {"created", created}};
}

AccountRecord Service::RequireAccount(AccountId account) {
    auto record = storage_.GetAccount(account);
    if (!record) throw ApiError(404, "account_not_found", "the account does not exist");
    return *record;
}

// ---- accounts ----

json Service::SignInAnonymously(const json& body, const std::function<void()>& before_new_account) {
    // Without a session token this creates an account; with one it renews that session. The hook
    // runs only on the first path and before anything is created, so an exception from it stops
    // the sign-up with no account written.
    MaybePrune();
    auto session = OptionalString(body, "session_token", 128);
    if (!session) {
        // A fresh install: a new account whose only credential is the session token returned here.
        if (before_new_account) before_new_account();
        if (auto id = NewAccount(std::nullopt)) return IssueSession(*id, true);
        throw ApiError(500, "internal_error", "could not create an account");
    }
    std::string hash = HashToken(*session);
    auto record = storage_.FindToken(hash);
    if (!record || record->kind != TokenKind::Session || record->expires_at <= Now())
        throw ApiError(401, "invalid_session_token", "the device's session is unknown or has expired");
    // Each use moves the session's end to a full session_ttl from now, so a device that keeps
    // signing in stays signed in. The expiry test above must come first, or an expired session
    // would be revived.
    storage_.ExtendToken(hash, Now() + config_.session_ttl);
    auto account = RequireAccount(record->account);
    std::string access = IssueToken(account.id, TokenKind::Access, config_.access_ttl);
    // The same session token goes back to the device; only the access token is new.
    return {{"player_id", account.player_id},   {"access_token", access},
            {"expires_in", config_.access_ttl}, {"expires_at", Now() + config_.access_ttl},
            {"session_token", *session},        {"created", false}};
}

json Service::Refresh(const json& body) {
    // The value is thrown away on purpose: the call makes sure a token is present. Without it a
    // refresh that lacks one would fall into the new-account path of SignInAnonymously.
    RequireString(body, "session_token", 128);
    return SignInAnonymously(body);
}

// Ends the access token and, when the device sends its session token, swaps that for a new one so
// the old one stops working. The device keeps a way back into the account, which matters for an
// account with no linked identity.
json Service::SignOut(const std::string& access_token, const json& body) {
    AccountId account = Authenticate(access_token, TokenKind::Access);
    // A body that is not an object counts as no session token, while Field would have thrown a
    // 400.
    auto session = body.is_object() ? OptionalString(body, "session_token", 128) : std::nullopt;
    std::optional<std::string> session_hash;
    if (session) {
        std::string hash = HashToken(*session);
        auto record = storage_.FindToken(hash);
        // The session has to belong to the account signing out, so one account cannot replace
        // another's session. The check comes before the first delete, so a refused request leaves
        // every token as it was.
        if (!record || record->kind != TokenKind::Session || record->account != account ||
            record->expires_at <= Now())
            throw ApiError(401, "invalid_session_token", "the device's session is unknown or has expired");
        session_hash = hash;
    }
    storage_.DeleteToken(HashToken(access_token));
    // Every sign-in logs in to the backend again and gets a ticket of its own; one left behind
    // would keep the leaderboards open to whoever holds it for a day.
    storage_.DeleteTokens(account, TokenKind::Backend);
    json out = {{"signed_out", true}};
    if (session_hash) {
        // The replacement is stored before the old session is deleted. If storing it fails, the
        // old token still works and the device is not locked out of its account.
        out["session_token"] = IssueToken(account, TokenKind::Session, config_.session_ttl);
        storage_.DeleteToken(*session_hash);
    }
    return out;
}

// Checks run from cheap to costly and the token id is taken last, so a token refused by an earlier
// check does not use up its id. The provider is handed back through the parameter for the caller's
// identity look-up.
platform_token::Claims Service::VerifyPlatformToken(const json& body, std::string& provider) {
    provider = RequireProvider(body);
    std::string token = RequireString(body, "id_token", 4096);
    if (!config_.platform_key)
        throw ApiError(503, "platform_unavailable", "platform sign-in is not configured on this server");
    std::string error;
    auto claims = platform_token::Verify(*config_.platform_key, token, Now(), error);
    if (!claims) throw ApiError(401, "invalid_id_token", "the platform ID token was refused: " + error);
    // The provider in the body is only the client's claim; the one inside the verified token has
    // to match it.
    if (claims->provider != provider)
        throw ApiError(401, "invalid_id_token", "the platform ID token was issued for another provider");
    // A subject is looked up and stored as text: a NUL or another control byte would be cut or
    // read differently by one storage than another ("zed\0evil" would reach "zed" on one of them).
    for (size_t i = 0; i < claims->subject.size();) {
        uint32_t cp = 0;
        if (!NextCodePoint(claims->subject, i, cp) || cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
            throw ApiError(401, "invalid_id_token",
                           "the platform ID token names a subject that is not plain text");
    }
    // Each token opens one sign-in or one link: the id is taken in the storage every instance
    // shares, so a token copied on its way is worth nothing once it was used.
    if (!storage_.TakeTokenIdOnce(claims->token_id, claims->expires_at + platform_token::kClockSkew))
        throw ApiError(401, "invalid_id_token", "the platform ID token was already used");
    return *claims;
}

json Service::SignInWithPlatform(const json& body) {
    MaybePrune();
    std::string provider;
    // Verified once, outside the loop: a second call would find the token id already taken and
    // refuse the retry.
    auto claims = VerifyPlatformToken(body, provider);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (auto existing = storage_.FindAccountByIdentity(provider, claims.subject))
            return IssueSession(*existing, false);
        // A null id means the identity was linked in the meantime, and the next round normally
        // finds that account. The loop ends after three rounds, so an identity that keeps being
        // linked and unlinked cannot hold the request forever.
        if (auto id = NewAccount(Identity{provider, claims.subject, Now()})) return IssueSession(*id, true);
        // Someone linked this identity between our look-up and the insert: look it up again.
    }
    throw ApiError(500, "internal_error", "could not sign in");
}

// The token is spent even when linking ends in a 409, so another try needs a new one. Linking an
// identity this account already has is a success and returns the same answer as a new link.
json Service::Link(AccountId account, const json& body) {
    std::string provider;
    auto claims = VerifyPlatformToken(body, provider);
    switch (storage_.LinkIdentity(account, Identity{provider, claims.subject, Now()})) {
        case LinkResult::Linked:
        case LinkResult::AlreadyLinkedHere:
            return AccountInfo(account);
        case LinkResult::LinkedElsewhere:
            throw ApiError(409, "account_already_linked",
                           "this platform account is already linked with another game account");
        case LinkResult::ProviderTaken:
            throw ApiError(409, "provider_already_linked",
                           "this game account is already linked with another " + provider + " account");
        // Leaves the switch for the 404 below. There is no default label, so a compiler can warn
        // when LinkResult gains a value that is not handled.
        case LinkResult::NoAccount:
            break;
    }
    throw ApiError(404, "account_not_found", "the account does not exist");
}

json Service::Unlink(AccountId account, const json& body) {
    std::string provider = RequireProvider(body);
    if (!storage_.UnlinkIdentity(account, provider))
        throw ApiError(404, "identity_not_linked", "no " + provider + " account is linked");
    return AccountInfo(account);
}

json Service::AccountInfo(AccountId account) {
    auto record = RequireAccount(account);
    json identities = json::array();
    for (const auto& id : record.identities)
        identities.push_back(
            {{"type_id", id.provider}, {"user_id", id.subject}, {"linked_at", id.linked_at}});
    return {{"player_id", record.player_id}, {"created_at", record.created_at}, {"identities", identities}};
}

// Storage goes first: if the account does not exist, the exception leaves the leaderboards
// untouched.
void Service::DeleteAccount(AccountId account) {
    if (!storage_.DeleteAccount(account))
        throw ApiError(404, "account_not_found", "the account does not exist");
    ranks_->RemoveAccount(account);
}

// ---- cloud store ----

json Service::LoadItems(AccountId account, const json& body) {
    const json& keys = Field(body, "keys");
    if (!keys.is_array()) throw ApiError(400, "invalid_request", "'keys' must be an array of strings");
    if (keys.size() > Limits::kMaxKeysPerRequest)
        throw ApiError(422, "validation_error", "too many keys in one request");
    std::vector<std::string> wanted;
    json details = json::array();
    for (const auto& k : keys) {
        if (!k.is_string() || !ValidKey(k.get<std::string>())) {
            details.push_back(Detail(k.is_string() ? k.get<std::string>() : k.dump(), "key",
                                     {"a key is 1 to 255 characters of letters, digits, '_' or '-'"}));
            continue;
        }
        wanted.push_back(k.get<std::string>());
    }
    if (!details.empty()) throw ApiError(422, "validation_error", "some keys are not valid", details);
    std::vector<std::string> lookup = wanted;
    // Each key is fetched with its version key in one storage call, so a request for 10 keys looks
    // up 20 rows.
    for (const auto& key : wanted) lookup.push_back(VersionKey(key));
    auto found = storage_.LoadItems(account, lookup);
    json items = json::object();
    json versions = json::object();
    for (const auto& key : wanted) {
        auto it = found.find(key);
        if (it == found.end()) continue;
        items[key] = it->second;
        versions[key] = StoredVersion(found, key);
    }
    return {{"items", items}, {"versions", versions}};
}

// Saves all items or none. Problems with single items are collected first, so one 422 names them
// all, and storage is called only when the list is empty.
json Service::SaveItems(AccountId account, const json& body) {
    const json& items = Field(body, "items");
    if (!items.is_object())
        throw ApiError(400, "invalid_request", "'items' must be an object of key to value");
    if (items.size() > Limits::kMaxKeysPerRequest)
        throw ApiError(422, "validation_error", "too many keys in one request");
    std::map<std::string, std::string> texts;
    json details = json::array();
    for (const auto& [key, value] : items.items()) {
        if (!ValidKey(key)) {
            details.push_back(
                Detail(key, "key", {"a key is 1 to 255 characters of letters, digits, '_' or '-'"}));
            continue;
        }
        if (value.is_null()) {
            details.push_back(Detail(key, "value", {"a value must not be null"}));
            continue;
        }
        // The limit applies to the serialised JSON, quotes and escapes included: the string abc
        // takes 5 bytes. This text is also what gets stored.
        std::string text = value.dump();
        if (text.size() > Limits::kMaxValueBytes) {
            details.push_back(Detail(key, "value", {"a value is at most 524288 bytes of JSON"}));
            continue;
        }
        texts.emplace(key, std::move(text));
    }
    // Leaving expected_versions out is allowed, and then no key carries an expected version into
    // the save.
    const json& expected = Field(body, "expected_versions");
    if (!expected.is_null() && !expected.is_object())
        throw ApiError(400, "invalid_request", "'expected_versions' must be an object of key to version");
    std::map<std::string, int64_t> wanted;
    // A named object and not a temporary, because items() only refers to the object it walks and
    // the loop must not outlive it.
    static const json kNoVersions = json::object();
    for (const auto& [key, version] : (expected.is_object() ? expected : kNoVersions).items()) {
        if (!items.contains(key)) {
            // is_number_integer also accepts unsigned numbers too large for int64_t. Those turn
            // negative when converted, 18446744073709551615 into -1 for one, so the test below 0
            // refuses them too.
            details.push_back(Detail(key, "expected_versions", {"names a key that is not saved"}));
        } else if (!version.is_number_integer() || version.get<int64_t>() < 0) {
            details.push_back(Detail(key, "expected_versions", {"a version is a whole number from 0"}));
        } else {
            wanted.emplace(key, version.get<int64_t>());
        }
    }
    if (!details.empty()) throw ApiError(422, "validation_error", "some items are not valid", details);

    // One transaction checks the versions and the quotas against the account's counters and writes
    // the values with their versions, on every storage and across instances.
    CloudSave save;
    save.items = std::move(texts);
    save.expected_versions = std::move(wanted);
    save.now = Now();
    // A quota of 100 keys therefore allows 200 rows.
    save.max_rows = 2 * config_.quotas.cloud_keys;  // every key has a row for its version beside it
    save.max_bytes = config_.quotas.cloud_bytes;
    CloudSaveResult result = storage_.SaveCloud(account, save);
    switch (result.outcome) {
        case CloudSaveResult::Outcome::Saved:
            break;
        // Storage returns the current versions in this case, and they go back to the client so
        // that it can load the newer values, merge and try again.
        case CloudSaveResult::Outcome::VersionConflict: {
            json conflicts = json::array();
            for (const auto& [key, current] : result.versions)
                conflicts.push_back(
                    Detail(key, "expected_versions", {"the stored version is " + std::to_string(current)}));
            throw ApiError(409, "version_conflict", "a newer value is stored than the one this save replaces",
                           conflicts);
        }
        case CloudSaveResult::Outcome::TooManyKeys:
            throw ApiError(
                403, "quota_exceeded",
                "the account may keep at most " + std::to_string(config_.quotas.cloud_keys) + " keys");
        case CloudSaveResult::Outcome::TooManyBytes:
            throw ApiError(403, "quota_exceeded",
                           "the account may keep at most " + std::to_string(config_.quotas.cloud_bytes) +
                               " bytes of values");
    }
    json saved = json::array();
    json versions = json::object();
    // The versions reported come from storage, so the client can send them as expected_versions
    // with its next save.
    for (const auto& [key, version] : result.versions) {
        saved.push_back(key);
        versions[key] = version;
    }
    return {{"saved", saved}, {"versions", versions}};
}

json Service::GetItem(AccountId account, const std::string& key) {
    if (!ValidKey(key))
        throw ApiError(422, "validation_error", "the key is not valid",
                       json::array({Detail(key, "key", {"not a valid key"})}));
    auto found = storage_.LoadItems(account, {key});
    if (found.empty()) throw ApiError(404, "key_not_found", "no value is stored under this key");
    // One key was asked for, so the first entry is the only one. The value is returned as the
    // stored JSON text, in the form LoadItems uses.
    return {{"key", key}, {"value", found.begin()->second}};
}

json Service::PutItem(AccountId account, const std::string& key, const json& body) {
    // A null value passes this test, since the member is there, and is then refused by SaveItems
    // with a 422.
    if (!body.is_object() || !body.contains("value"))
        throw ApiError(400, "invalid_request", "the body must be {\"value\": ...}");
    // Wraps the single value as a one-item save, so key checks, size limit and quotas are the same
    // on both paths. No expected version is sent, even if the body holds one.
    return SaveItems(account, json{{"items", json{{key, body.at("value")}}}});
}

}  // namespace qb::server
