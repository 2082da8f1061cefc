// Wire format of the platform account's ID tokens, as the identity provider (quillbarrow-idp, the
// desktop's stand-in for the phone's games service) signs them and the server checks them.
// Header-only on purpose: it is the one piece both sides must agree on byte for byte.
//
//   qbid2.<base64url(claims JSON)>.<base64url(Ed25519 signature over "qbid2.<claims part>")>
//
// Only the identity provider holds the signing key; the server and anyone else hold the public
// key, which verifies but cannot sign. Written as 64 hex digits.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qb::platform_token {

using PublicKey = std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>;

inline constexpr std::string_view kPrefix = "qbid2.";
inline constexpr std::string_view kIssuer = "quillbarrow-platform";
inline constexpr std::string_view kAudience = "quillbarrow";
inline constexpr int64_t kMaxLifetime = 3600;
inline constexpr int64_t kClockSkew = 300;

struct Claims {
    std::string provider;  // "google" or "apple"
    std::string subject;   // the platform account's stable id
    std::string name;      // the platform account's shown name
    int64_t issued_at = 0;
    int64_t expires_at = 0;
    // Unique per token: the server takes each token once, so a copied one opens nothing.
    std::string token_id;
};

inline std::optional<PublicKey> ParsePublicKey(std::string_view hex) {
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' '))
        hex.remove_suffix(1);
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\n')) hex.remove_prefix(1);
    PublicKey key{};
    size_t len = 0;
    if (hex.size() != key.size() * 2) return std::nullopt;
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &len, nullptr) != 0 ||
        len != key.size())
        return std::nullopt;
    // An all-zero key is what an unset or wiped setting looks like.
    bool all_zero = true;
    for (unsigned char b : key) all_zero = all_zero && b == 0;
    if (all_zero) return std::nullopt;
    return key;
}

inline std::string KeyHex(const PublicKey& key) {
    std::string hex(key.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), key.data(), key.size());
    hex.pop_back();
    return hex;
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

}  // namespace detail

// The text that is signed for these claims: "qbid2.<claims part>".
inline std::string SignedPart(const Claims& claims) {
    nlohmann::json body = {{"iss", kIssuer},           {"aud", kAudience},      {"prov", claims.provider},
                           {"sub", claims.subject},    {"name", claims.name},   {"iat", claims.issued_at},
                           {"exp", claims.expires_at}, {"jti", claims.token_id}};
    std::string text = body.dump();
    return std::string(kPrefix) +
           detail::Base64Url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Checks the signature first and reads the claims only from a token that carries a valid one.
// error names what failed, for the server's answer; it never contains the token.
inline std::optional<Claims> Verify(const PublicKey& key, std::string_view token, int64_t now,
                                    std::string& error) {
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
    auto signature = detail::FromBase64Url(token.substr(dot + 1));
    if (!signature || signature->size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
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
        claims.token_id = body.at("jti").get<std::string>();
        if (claims.subject.empty() || claims.subject.size() > 128) {
            error = "bad subject";
            return std::nullopt;
        }
        if (claims.token_id.size() < 16 || claims.token_id.size() > 64) {
            error = "bad token id";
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
