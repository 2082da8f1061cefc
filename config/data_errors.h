// Faults found while loading data: each names the file and the key, so a designer can go
// straight to it.
#pragma once

#include <string>
#include <vector>

namespace qb {

struct DataError {
    std::string file;  // path relative to the data folder, e.g. "Options/Units/Tank.json"
    std::string key;   // JSON path inside it, e.g. "allHeroesTransforms[3].unitOptions"
    std::string message;
    std::string ToString() const { return file + ": " + key + ": " + message; }
};

class DataErrors {
public:
    void Add(std::string file, std::string key, std::string message) {
        errors_.push_back({std::move(file), std::move(key), std::move(message)});
    }
    bool empty() const { return errors_.empty(); }
    size_t size() const { return errors_.size(); }
    const std::vector<DataError>& all() const { return errors_; }

private:
    std::vector<DataError> errors_;
};

}  // namespace qb
