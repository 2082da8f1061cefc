/*
 * Opens a web link by starting xdg-open as a separate process, once the form of the address has
 * been checked. GoToTheSite checks `link` and passes it to `opener_`; OpenInSystemBrowser checks
 * its own argument again. Its true result means that the process started, not that a page was
 * shown.
 */
#include "meta/ui/to_web_site.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "engine/log.h"

extern char** environ;

namespace qb {

bool IsWebAddress(const std::string& address) {
    if (address.size() > 2048) return false;
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) return false;
    // Read as unsigned so that bytes from 0x80 up pass; as negative values they would fall under
    // the 0x20 test.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\') return false;
    return true;
}

bool ToWebSite::OpenInSystemBrowser(const std::string& address) {
    if (!IsWebAddress(address)) return false;
    std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        engine::log::Warn("Cannot start xdg-open for " + address);
        return false;
    }
    // The opener hands the address to the browser and ends; reap it without waiting here.
    std::thread([pid] {
        int status = 0;
        (void)waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool ToWebSite::GoToTheSite() const {
    if (!IsWebAddress(link)) {
        engine::log::Warn("Not a web address, not opened: '" + link + "'");
        return false;
    }
    engine::log::Info("Opening " + link);
    return opener_ && opener_(link);
}

}  // namespace qb
