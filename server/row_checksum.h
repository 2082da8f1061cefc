// The checksum every stored value carries: BLAKE2b-256 (libsodium) over the row's owner, its name
// and the value, each with its length in front, so a value altered on the disk, or moved to
// another row, no longer matches. Stored as 64 hex digits beside the value; a row written before
// checksums existed has none (it is served as it is and gets one on its next write).
#pragma once

#include <sodium.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "server/sqlite_db.h"  // StorageError

namespace qb::server {

// A stored value whose checksum does not match what it holds. It is never served: the caller
// answers an error and the operator restores the row (or the file) from a backup.
class StorageCorrupt : public StorageError {
public:
    using StorageError::StorageError;
};

inline std::string RowChecksum(std::initializer_list<std::string_view> parts) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    for (std::string_view part : parts) {
        uint64_t size = part.size();
        unsigned char length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(size >> (8 * i));
        crypto_generichash_update(&state, length, sizeof length);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(part.data()), part.size());
    }
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash_final(&state, hash, sizeof hash);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

// What each kind of row is checked over, the same in every storage, so a database moved from one
// storage to another keeps its checksums. Ids are account ids.
inline std::string CloudChecksum(int64_t id, const std::string& key, const std::string& value) {
    return RowChecksum({"cloud", std::to_string(id), key, value});
}
inline std::string StatChecksum(int64_t id, const std::string& name, int64_t value) {
    return RowChecksum({"statistic", std::to_string(id), name, std::to_string(value)});
}
inline std::string PlayerChecksum(int64_t id, const std::string& backend_id, const std::string& name,
                                  int64_t created) {
    return RowChecksum({"player", std::to_string(id), backend_id, name, std::to_string(created)});
}

// Throws StorageCorrupt when a stored checksum (nullopt: a row from before checksums) does not
// match the one the row's contents give; `what` names the row for the log, never its value.
inline void CheckRow(const std::optional<std::string>& stored, const std::string& computed,
                     const std::string& what) {
    if (stored && *stored != computed)
        throw StorageCorrupt("stored value altered: " + what + " does not match its checksum");
}

}  // namespace qb::server
