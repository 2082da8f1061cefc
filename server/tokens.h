// Random credentials and their stored form. A token leaves the server once, in the answer that
// creates it; the database keeps only its hash, so a copy of the file opens no account.
#pragma once

#include <string>
#include <string_view>

namespace qb::server {

// Throws when libsodium cannot start; every other function here assumes it has.
void InitCrypto();

// A fresh 256-bit token, URL-safe base64, with a short prefix naming its kind ("qa_", "qs_", "qk_").
std::string NewToken(std::string_view prefix);
// BLAKE2b-256 of the token. Tokens are uniformly random, so a fast hash is enough (no password
// hashing is needed to resist guessing).
std::string HashToken(std::string_view token);
// A public account id: 24 lowercase hex characters.
std::string NewPublicId();

}  // namespace qb::server
