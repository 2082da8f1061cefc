// A source of data records by asset path, for the readers that take their record themselves (the
// meta services, the notifications). A test hands in records of its own.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qb {

class IAssetProvider {
public:
    virtual ~IAssetProvider() = default;
    virtual std::optional<nlohmann::json> Load(const std::string& path) const = 0;
};

}  // namespace qb
