// The settings popup: the name the player is shown by, one button that connects the profile to
// the platform games account or disconnects it, the profile's deletion behind a confirmation, a
// waiting popup while an account operation runs, and the sound and music sliders with a mute
// toggle beside each, applied at once and kept in the profile (closing the popup saves it).
//
// Element names: SettingsPopup (SettingsPanel, SettingsName, ConnectButton, DisconnectButton,
// SettingsAccountNote, DeleteButton, SoundSlider, SoundMute, MusicSlider, MusicMute,
// SettingsClose), ConfirmDeletePopup (YesDeleteButton, NoDeleteButton), SettingsWaiting.
#pragma once

#include <functional>
#include <memory>

#include "engine/event.h"
#include "engine/ui/ui.h"
#include "game/online_view.h"

namespace qb {
class Session;
class SoundSettings;
}  // namespace qb

namespace frontend {

// The mute toggle beside a volume slider. It shows "on" while the slider is above its minimum.
// Muting remembers the value and moves the slider to the minimum (which the profile keeps);
// unmuting puts the remembered value back, or the profile's default when the game started muted
// and there is none to put back.
struct SliderUI {
    engine::ui::Button* button = nullptr;
    engine::ui::Text* icon = nullptr;  // the toggle's caption: "ON" or "OFF"
    engine::ui::Slider* slider = nullptr;
    bool stateOn = true;
    float curValue = 0;  // the value muting took away
    float minValue = 0;
    static constexpr float kDefaultValue = 0.5f;

    void Start();
    // Once a frame, and after every change: the look follows the slider.
    void Refresh();
    void SwitchState();
};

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
    SliderUI soundMute, musicMute;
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
        musicSub_, soundMuteSub_, musicMuteSub_;
};

}  // namespace frontend
