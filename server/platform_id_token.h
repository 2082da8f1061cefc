// Wire format of the desktop platform account's ID tokens, shared by the issuer (the game's
// platform account stand-in) and the verifier (the server). Header-only on purpose: it is the one
// piece both sides must agree on byte for byte.
//
//   qbid1.<base64url(claims JSON)>.<base64url(HMAC-SHA-256 over "qbid1.<claims part>")>
//
// The key is 32 bytes shared by the platform and the server, written as 64 hex digits.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qb::platform_token {

using Key = std::array<unsigned char, crypto_auth_hmacsha256_KEYBYTES>;

inline constexpr std::string_view kPrefix = "qbid1.";
inline constexpr std::string_view kIssuer = "quillbarrow-platform";
inline constexpr std::string_view kAudience = "quillbarrow";
inline constexpr int64_t kMaxLifetime = 24 * 3600;
inline constexpr int64_t kClockSkew = 300;

struct Claims {
    std::string provider;  // "google" or "apple"
    std::string subject;   // the platform account's stable id
    std::string name;      // the platform account's shown name
    int64_t issued_at = 0;
    int64_t expires_at = 0;
};

inline std::optional<Key> ParseKey(std::string_view hex) {
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' '))
        hex.remove_suffix(1);
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\n')) hex.remove_prefix(1);
    Key key{};
    size_t len = 0;
    if (hex.size() != key.size() * 2) return std::nullopt;
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &len, nullptr) != 0 ||
        len != key.size())
        return std::nullopt;
    // An all-zero key is what an unset or wiped secret looks like; anyone could sign with it.
    bool all_zero = true;
    for (unsigned char b : key) all_zero = all_zero && b == 0;
    if (all_zero) return std::nullopt;
    return key;
}

namespace detail {

inline std::string Base64Url(const unsigned char* data, size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.size() - 1);  // drop the terminating NUL
    return out;
}

inline std::optional<std::string> FromBase64Url(std::string_view text) {
    std::string out(text.size(), '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
}

inline std::array<unsigned char, crypto_auth_hmacsha256_BYTES> Mac(const Key& key,
                                                                   std::string_view signed_part) {
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(signed_part.data()),
                           signed_part.size(), key.data());
    return mac;
}

}  // namespace detail

inline std::string Issue(const Key& key, const Claims& claims) {
    nlohmann::json body = {{"iss", kIssuer},          {"aud", kAudience},    {"prov", claims.provider},
                           {"sub", claims.subject},   {"name", claims.name}, {"iat", claims.issued_at},
                           {"exp", claims.expires_at}};
    std::string text = body.dump();
    std::string signed_part =
        std::string(kPrefix) +
        detail::Base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    auto mac = detail::Mac(key, signed_part);
    return signed_part + "." + detail::Base64Url(mac.data(), mac.size());
}

// Checks the signature first and reads the claims only from a token that carries a valid one.
// error names what failed, for the server's answer; it never contains the token.
inline std::optional<Claims> Verify(const Key& key, std::string_view token, int64_t now, std::string& error) {
    if (token.size() > 4096 || token.substr(0, kPrefix.size()) != kPrefix) {
        error = "malformed token";
        return std::nullopt;
    }
    auto dot = token.rfind('.');
    if (dot == std::string_view::npos || dot < kPrefix.size()) {
        error = "malformed token";
        return std::nullopt;
    }
    std::string_view signed_part = token.substr(0, dot);
    auto mac = detail::FromBase64Url(token.substr(dot + 1));
    if (!mac || mac->size() != crypto_auth_hmacsha256_BYTES ||
        crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                                      reinterpret_cast<const unsigned char*>(signed_part.data()),
                                      signed_part.size(), key.data()) != 0) {
        error = "bad signature";
        return std::nullopt;
    }
    auto text = detail::FromBase64Url(signed_part.substr(kPrefix.size()));
    if (!text) {
        error = "malformed token";
        return std::nullopt;
    }
    auto body = nlohmann::json::parse(*text, nullptr, false);
    if (!body.is_object()) {
        error = "malformed claims";
        return std::nullopt;
    }
    try {
        Claims claims;
        if (body.at("iss").get<std::string>() != kIssuer || body.at("aud").get<std::string>() != kAudience) {
            error = "wrong issuer or audience";
            return std::nullopt;
        }
        claims.provider = body.at("prov").get<std::string>();
        claims.subject = body.at("sub").get<std::string>();
        claims.name = body.value("name", "");
        claims.issued_at = body.at("iat").get<int64_t>();
        claims.expires_at = body.at("exp").get<int64_t>();
        if (claims.subject.empty() || claims.subject.size() > 128) {
            error = "bad subject";
            return std::nullopt;
        }
        // Compared without subtracting: exp - iat overflows for an iat near INT64_MIN, and an
        // overflowed lifetime must not read as a short one.
        if (claims.expires_at <= now || claims.issued_at > now + kClockSkew ||
            claims.issued_at < now - kMaxLifetime - kClockSkew || claims.expires_at < claims.issued_at ||
            claims.expires_at > claims.issued_at + kMaxLifetime) {
            error = "token expired or not yet valid";
            return std::nullopt;
        }
        return claims;
    } catch (const nlohmann::json::exception&) {
        error = "malformed claims";
        return std::nullopt;
    }
}

}  // namespace qb::platform_token
