/*
 * Keeps a JSON object in memory, fills it from disk in one pass, and writes it back whole by way
 * of a temporary file and a rename. Changes to values stay in memory until a save, and a load
 * discards those not yet saved. Typed reads fall back to the caller's default when a key is absent
 * or holds another kind of value. A separate lock object holds an open, locked descriptor for a
 * profile directory and gives it up when destroyed.
 */
#include "engine/preferences.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace engine {

PreferencesStore::PreferencesStore(std::filesystem::path file) : file_(std::move(file)) {}

bool PreferencesStore::Load(std::string* error) {
    values_ = nlohmann::json::object();
    rawText_.clear();
    unreadable_ = false;
    // Reads errno when called, so nothing that may change errno can come between the failed call
    // and this.
    auto unreadable = [&](const std::string& what) {
        unreadable_ = true;
        if (error)
            *error =
                "cannot " + what + " the preferences file " + file_.string() + ": " + std::strerror(errno);
        return false;
    };
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // nothing saved yet
        return unreadable("open");
    }
    char buffer[64 * 1024];
    for (;;) {
        // Opening a directory read-only can succeed, in which case the failure shows up at this
        // read.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, which the message still needs.
            int saved = errno;
            ::close(fd);
            errno = saved;
            // A partial read must not pass for the file's contents.
            rawText_.clear();
            return unreadable("read");
        }
        if (n == 0) break;
        rawText_.append(buffer, size_t(n));
    }
    ::close(fd);
    // With exceptions off, bad JSON comes back as a discarded value. An empty file ends here too
    // and fails, unlike a missing one; rawText_ keeps the bytes either way.
    auto parsed = nlohmann::json::parse(rawText_, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        if (error) *error = "preferences file " + file_.string() + " is not a JSON object";
        return false;
    }
    values_ = std::move(parsed);
    return true;
}

nlohmann::json PreferencesStore::RawValue(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nlohmann::json() : *it;
}

namespace {
// write may accept only part of the data: if it takes 4096 of 10000 bytes, the next call starts at
// offset 4096 with 5904 left.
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
    if (!refusal_.empty()) {
        if (error) *error = refusal_;
        return false;
    }
    std::error_code ec;
    // The error code is not checked here; if the directory is still missing, opening the temporary
    // file fails and reports it.
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    // The temporary file sits beside the real one because rename cannot cross file systems.
    auto temp = file_;
    temp += ".tmp";
    std::string text = values_.dump();

    // Truncation clears what an interrupted save may have left behind.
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
    // The data must be on disk before the rename, or a crash could leave the real name pointing at
    // incomplete contents.
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) return fail("cannot write " + temp.string());
    if (saveHook) saveHook("temp-synced");
    if (::rename(temp.c_str(), file_.c_str()) != 0) return fail("cannot replace " + file_.string());
    // The rename itself must reach the disk too.
    auto dir = file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
    // The new file is already in place, so failing to open the directory does not fail the save.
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
    // A stored 3.0 is not an integer and yields the fallback, whereas GetFloat accepts a stored 3.
    return it != values_.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

float PreferencesStore::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number() ? it->get<float>() : fallback;
}

std::unique_ptr<ProfileLock> ProfileLock::Acquire(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    auto path = dir / kFileName;
    // Close-on-exec keeps a launched program from inheriting the descriptor and holding the lock
    // after the game exits.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open the profile lock " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int saved = errno;
        std::string holder;
        char buffer[32] = {};
        ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
        if (n > 0) holder = std::string(buffer, size_t(n));
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
        ::close(fd);
        if (error) {
            if (saved == EWOULDBLOCK)
                *error = "the profile in " + dir.string() + " is in use by another game (process " +
                         (holder.empty() ? std::string("unknown") : holder) + "); close that one first";
            else
                *error = "cannot lock the profile " + path.string() + ": " + std::strerror(saved);
        }
        return nullptr;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    // Written only once the lock is held, so a losing process never erases the holder's id.
    // Without truncation, "99" written over "12345" would leave "45" on a second line. Failure is
    // ignored, since the lock does not depend on the text.
    if (::ftruncate(fd, 0) == 0) (void)::pwrite(fd, pid.data(), pid.size(), 0);
    return std::unique_ptr<ProfileLock>(new ProfileLock(fd));
}

ProfileLock::~ProfileLock() {
    ::close(fd_);
}

}  // namespace engine
