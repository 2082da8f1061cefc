// Opens the game's links in the system's browser. The addresses are data (MetaUi.json); the
// browser is started as `xdg-open ADDRESS` with the address as its own argument, never through a
// shell, and only an http(s) address without control characters is handed over. The opener is
// the game's (the session's `openLink`), which tests and headless runs replace.
//
//   ToWebSite site(options, session.openLink);
//   site.GetLink(Site::google_play);
//   site.GoToTheSite();
#pragma once

#include <functional>
#include <string>

#include "config/meta_ui_options.h"

namespace qb {

// Whether an address may be given to the browser: http:// or https://, no spaces, quotes or
// control characters, and not absurdly long.
bool IsWebAddress(const std::string& address);

class ToWebSite {
public:
    // Opens an address; true when the browser was started.
    using Opener = std::function<bool(const std::string& address)>;

    // `opener` is asked at each open, so a replacement made later counts; it must outlive this.
    ToWebSite(const MetaUiOptions& options, const Opener& opener) : options_(options), opener_(opener) {}

    // The link of a site becomes the one opened.
    void GetLink(Site site) { link = options_.Link(site); }
    // Opens the link; false (and a log line) when there is none, it is no web address or the
    // browser could not be started.
    bool GoToTheSite() const;

    std::string link;

    // `xdg-open ADDRESS`, not waited for.
    static bool OpenInSystemBrowser(const std::string& address);

private:
    const MetaUiOptions& options_;
    const Opener& opener_;
};

}  // namespace qb
