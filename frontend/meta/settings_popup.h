// The settings popup: the name the player is shown by, one button that connects the profile to
// the platform games account or disconnects it, the profile's deletion behind a confirmation, a
// waiting popup while an account operation runs, and the sound and music sliders, applied at
// once and kept in the profile (closing the popup saves it).
//
// Element names: SettingsPopup (SettingsPanel, SettingsName, ConnectButton, DisconnectButton,
// SettingsAccountNote, DeleteButton, SoundSlider, MusicSlider, SettingsClose), ConfirmDeletePopup
// (YesDeleteButton, NoDeleteButton), SettingsWaiting.
#pragma once

#include <functional>
#include <memory>

#include "engine/event.h"
#include "engine/ui/ui.h"
#include "online/platform_account_link.h"

namespace qb {
class Session;
class SoundSettings;
}  // namespace qb

namespace frontend {

class SettingsPopupView {
public:
    explicit SettingsPopupView(qb::Session& session);
    ~SettingsPopupView();
    void Build(engine::ui::Element& layer);
    void Open();
    void Close();
    bool IsOpen() const { return window->activeSelf(); }
    // Once a frame: an account operation that ended repaints the popup and takes the waiting
    // popup away.
    void Refresh();
    // Connect/disconnect buttons and the name.
    void Repaint();

    void OnConnectProfile();
    void OnDisconnectProfile();
    void OnDeleteProfile();
    void OnConfirmDeleteProfile();
    void OnCancelDeleteProfile();
    // The meta scene loaded again (after a deletion): nothing of the old profile stays up.
    void OnMetaLoaded();

    // The sound effects' volume changed (0..1), for whoever plays them.
    std::function<void(float)> onSoundVolume;

    engine::ui::Element* window = nullptr;
    engine::ui::Text* nameText = nullptr;
    engine::ui::Text* accountNote = nullptr;
    engine::ui::Button *connectButton = nullptr, *disconnectButton = nullptr, *deleteButton = nullptr;
    engine::ui::Button* closeButton = nullptr;
    engine::ui::Slider *soundSlider = nullptr, *musicSlider = nullptr;
    engine::ui::Element* confirmPopup = nullptr;
    engine::ui::Button *yesDeleteButton = nullptr, *noDeleteButton = nullptr;
    engine::ui::Element* awaitingPopup = nullptr;
    qb::online::AccountLink account;
    std::unique_ptr<qb::SoundSettings> sound;

private:
    qb::Session& session_;
    int finishedSeen_ = 0;
    bool deleting_ = false;
    engine::Subscription updateSub_;
    engine::Subscription connectSub_, disconnectSub_, deleteSub_, yesSub_, noSub_, closeSub_, soundSub_,
        musicSub_;
};

}  // namespace frontend
