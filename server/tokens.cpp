/*
 * Makes random tokens and public ids from libsodium's generator and hashes tokens for storage;
 * InitCrypto has to succeed before the rest is used.
 */
#include "server/tokens.h"

#include <sodium.h>

#include <stdexcept>

namespace qb::server {

void InitCrypto() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string NewToken(std::string_view prefix) {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    // 32 bytes become 43 characters without padding; the buffer has one more for the terminating
    // zero.
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(bytes, sizeof bytes);
    return std::string(prefix) + text;
}

std::string HashToken(std::string_view token) {
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    // The result is 32 raw bytes, possibly with zeros among them, so the length is passed
    // explicitly.
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

std::string NewPublicId() {
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

}  // namespace qb::server
