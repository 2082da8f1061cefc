#include "engine/preferences.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

PreferencesStore::PreferencesStore(std::filesystem::path file) : file_(std::move(file)) {}

bool PreferencesStore::Load(std::string* error) {
    values_ = nlohmann::json::object();
    std::ifstream in(file_, std::ios::binary);
    if (!in) return true;  // nothing saved yet
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        if (error) *error = "preferences file " + file_.string() + " is not a JSON object";
        return false;
    }
    values_ = std::move(parsed);
    return true;
}

namespace {
bool WriteAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += size_t(n);
    }
    return true;
}
}  // namespace

bool PreferencesStore::Save(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    auto temp = file_;
    temp += ".tmp";
    std::string text = values_.dump();

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot open " + temp.string());
    bool ok = WriteAll(fd, text);
    if (ok && saveHook) {
        try {
            saveHook("temp-written");
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) return fail("cannot write " + temp.string());
    if (saveHook) saveHook("temp-synced");
    if (::rename(temp.c_str(), file_.c_str()) != 0) return fail("cannot replace " + file_.string());
    // The rename itself must reach the disk too.
    auto dir = file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    if (saveHook) saveHook("renamed");
    return true;
}

std::string PreferencesStore::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_string() ? it->get<std::string>() : fallback;
}

int PreferencesStore::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

float PreferencesStore::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number() ? it->get<float>() : fallback;
}

}  // namespace engine
