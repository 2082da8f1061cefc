/*
 * Runs the settings window with its volume sliders and mute toggles, the games account buttons,
 * and the confirmation for deleting the profile. `Build` creates three full-screen layers, hidden
 * at first: the window, the delete question and a waiting cover. Slider changes go to the sound
 * settings, and `Refresh` carries changes made there back to the sliders. Account actions and
 * deletion raise the waiting cover; `Refresh` lowers it when an account action has finished,
 * `OnMetaLoaded` when the game has loaded again after a deletion.
 */
#include "frontend/meta/settings_popup.h"

#include <cmath>

#include "frontend/meta/widgets.h"
#include "meta/core/session.h"

namespace frontend {

namespace ui = engine::ui;
using namespace widgets;

namespace {

// Label and slider share the same `y`, and the mute toggle is later given that value too, so a row
// moves only if both calls in `Build` change.
ui::Slider* AddVolumeSlider(ui::Element* panel, const std::string& name, const std::string& caption,
                            float y) {
    auto* label = AddText(panel, name + "Label", 18, kMuted);
    label->align = ui::TextAlign::Left;
    label->Place(0, 0, 110, 30, 80, y);
    label->text = caption;
    auto* s = panel->Add<ui::Slider>(name);
    s->Place(0.5f, 0, 240, 26, 30, y);
    s->color = kBackground;
    s->cornerRadius = 13;
    // A slider's drag is its own, not a swipe between screens.
    s->tag = "Unswipeable";
    auto* fill = s->Add<ui::Element>("Fill");
    fill->color = kGold;
    fill->cornerRadius = 13;
    return s;
}

// The toggle sits right of its slider, where a thumb reaches it.
SliderUI AddMuteToggle(ui::Element* panel, const std::string& name, ui::Slider* slider, float y) {
    SliderUI m;
    m.slider = slider;
    m.button = AddButton(panel, name, "ON", kGreen, 16);
    m.button->Place(0.5f, 0, 64, 40, 195, y);
    // Relies on `AddButton` naming its caption "Label" and making it a `Text`; the cast does not
    // check either.
    m.icon = static_cast<ui::Text*>(m.button->FindChild("Label"));
    return m;
}

// Returns the dimming layer, which is what callers show and hide, and hands the panel for the
// contents out through `panelOut`, which must not be null. The layer covers the screen and takes
// touches, so controls behind an open popup can't be pressed.
ui::Element* AddModal(ui::Element& layer, const std::string& name, float w, float h, ui::Element** panelOut) {
    auto* dim = layer.Add<ui::Element>(name);
    dim->Stretch();
    dim->color = ui::Color::Hex(0x000000, 0.55f);
    dim->raycastTarget = true;
    dim->SetActive(false);
    auto* panel = dim->Add<ui::Element>(name + "Panel");
    panel->Place(0.5f, 0.5f, w, h);
    panel->color = kPanel;
    panel->cornerRadius = 18;
    panel->raycastTarget = true;
    *panelOut = panel;
    return dim;
}

}  // namespace

// Takes the slider's present value as the one to return to after a mute, so the profile's volume
// has to be in the slider by then.
void SliderUI::Start() {
    curValue = slider->value();
    minValue = slider->minValue;
    Refresh();
}

// On or off is derived from the slider itself, so dragging it to its minimum turns the toggle to
// OFF without a press.
void SliderUI::Refresh() {
    stateOn = slider->value() != minValue;
    icon->text = stateOn ? "ON" : "OFF";
    button->color = stateOn ? kGreen : kGrey;
}

// Muting at 0.7 stores 0.7 and moves the slider to its minimum; the next press brings 0.7 back. If
// the remembered value is itself the minimum, as when the profile started muted, `kDefaultValue`
// is used, since otherwise the press would change nothing.
void SliderUI::SwitchState() {
    if (stateOn) {
        curValue = slider->value();
        slider->SetValue(minValue);
    } else {
        slider->SetValue(curValue > minValue ? curValue : kDefaultValue);
    }
    Refresh();
}

SettingsPopupView::SettingsPopupView(qb::Session& session) : session_(session) {}

// Defined here rather than in the class because a `unique_ptr` member needs the complete type
// wherever it is destroyed.
SettingsPopupView::~SettingsPopupView() = default;

// Must run before any other method, since they use the elements and the `sound` object made here.
void SettingsPopupView::Build(ui::Element& layer) {
    ui::Element* panel = nullptr;
    window = AddModal(layer, "SettingsPopup", 480, 560, &panel);
    panel->name = "SettingsPanel";
    auto* title = AddText(panel, "SettingsTitle", 28, kGold, true);
    title->Place(0.5f, 0, 400, 40, 0, 40);
    title->text = "Settings";
    nameText = AddText(panel, "SettingsName", 24, kWhite, true);
    nameText->Place(0.5f, 0, 420, 34, 0, 96);

    connectButton = AddButton(panel, "ConnectButton", "CONNECT GAMES ACCOUNT", kGreen, 20);
    connectButton->Place(0.5f, 0, 360, 60, 0, 160);
    // Takes the same place as the connect button; `Repaint` keeps exactly one of the two active.
    disconnectButton = AddButton(panel, "DisconnectButton", "DISCONNECT GAMES ACCOUNT", kGrey, 20);
    disconnectButton->Place(0.5f, 0, 360, 60, 0, 160);
    accountNote = AddText(panel, "SettingsAccountNote", 15, kMuted);
    accountNote->Place(0.5f, 0, 440, 24, 0, 206);

    soundSlider = AddVolumeSlider(panel, "SoundSlider", "Sound", 262);
    musicSlider = AddVolumeSlider(panel, "MusicSlider", "Music", 312);
    soundMute = AddMuteToggle(panel, "SoundMute", soundSlider, 262);
    musicMute = AddMuteToggle(panel, "MusicMute", musicSlider, 312);

    deleteButton = AddButton(panel, "DeleteButton", "DELETE PROFILE", ui::Color::Hex(0x8a2f2f), 20);
    deleteButton->Place(0.5f, 0, 300, 56, 0, 400);
    closeButton = AddButton(panel, "SettingsClose", "CLOSE", kGrey, 20);
    closeButton->Place(0.5f, 1, 200, 56, 0, -50);

    ui::Element* confirmPanel = nullptr;
    confirmPopup = AddModal(layer, "ConfirmDeletePopup", 440, 280, &confirmPanel);
    auto* q = AddText(confirmPanel, "ConfirmDeleteText", 20, kWhite, true);
    q->Place(0.5f, 0, 400, 30, 0, 60);
    q->text = "Delete your profile?";
    auto* q2 = AddText(confirmPanel, "ConfirmDeleteText2", 16, kMuted);
    q2->Place(0.5f, 0, 400, 26, 0, 100);
    q2->text = "All progress here and online is lost.";
    yesDeleteButton = AddButton(confirmPanel, "YesDeleteButton", "DELETE", ui::Color::Hex(0x8a2f2f), 22);
    yesDeleteButton->Place(0.3f, 1, 160, 60, 0, -56);
    noDeleteButton = AddButton(confirmPanel, "NoDeleteButton", "KEEP", kGreen, 22);
    noDeleteButton->Place(0.7f, 1, 160, 60, 0, -56);

    awaitingPopup = layer.Add<ui::Element>("SettingsWaiting");
    awaitingPopup->Stretch();
    awaitingPopup->color = ui::Color::Hex(0x000000, 0.7f);
    awaitingPopup->raycastTarget = true;
    auto* wait = AddText(awaitingPopup, "SettingsWaitingText", 24, kWhite, true);
    wait->Place(0.5f, 0.5f, 400, 40);
    wait->text = "Please wait...";
    awaitingPopup->SetActive(false);

    connectSub_ = connectButton->onClick.Subscribe([this] { OnConnectProfile(); });
    disconnectSub_ = disconnectButton->onClick.Subscribe([this] { OnDisconnectProfile(); });
    deleteSub_ = deleteButton->onClick.Subscribe([this] { OnDeleteProfile(); });
    yesSub_ = yesDeleteButton->onClick.Subscribe([this] { OnConfirmDeleteProfile(); });
    noSub_ = noDeleteButton->onClick.Subscribe([this] { OnCancelDeleteProfile(); });
    closeSub_ = closeButton->onClick.Subscribe([this] { Close(); });

    // The volumes follow the profile from the start, also through a cloud reload.
    sound = std::make_unique<qb::SoundSettings>(&session_.saveManager);
    // Set before the handlers are subscribed, so loading the profile's volumes is not reported
    // back as a change by the player.
    soundSlider->SetValue(sound->soundSlider);
    musicSlider->SetValue(sound->musicSlider);
    soundSub_ = soundSlider->onValueChanged.Subscribe([this](float v) {
        sound->SetSound(v);
        if (onSoundVolume) onSoundVolume(v);
    });
    musicSub_ = musicSlider->onValueChanged.Subscribe([this](float v) { sound->SetMusic(v); });
    // Comes after the sliders have their profile values, which `Start` remembers. The mute buttons
    // then work through the sliders, so a mute reaches the sound settings by the same handlers as
    // a drag.
    soundMute.Start();
    musicMute.Start();
    soundMuteSub_ = soundMute.button->onClick.Subscribe([this] { soundMute.SwitchState(); });
    musicMuteSub_ = musicMute.button->onClick.Subscribe([this] { musicMute.SwitchState(); });
}

// Save updates are listened to only while the window is open. The sliders and texts are brought up
// to date at once, without waiting for the next frame.
void SettingsPopupView::Open() {
    window->SetActive(true);
    updateSub_ = session_.saveManager.OnUpdate.Subscribe([this] { Repaint(); });
    sound->Apply();
    soundSlider->SetValue(sound->soundSlider);
    musicSlider->SetValue(sound->musicSlider);
    Repaint();
}

void SettingsPopupView::Close() {
    // While an account action or a deletion is running the window stays open and nothing is saved
    // from here.
    if (account.Busy() || deleting_) return;
    window->SetActive(false);
    confirmPopup->SetActive(false);
    updateSub_.Reset();
    session_.meta.SaveData();
}

void SettingsPopupView::Repaint() {
    const bool linked = account.IsLinked();
    connectButton->SetActive(!linked);
    disconnectButton->SetActive(linked);
    const bool online = account.Online();
    // Connecting needs both a connection and a configured platform; disconnecting needs only the
    // connection.
    connectButton->interactable = online && account.PlatformConfigured();
    disconnectButton->interactable = online;
    // With no save loaded the name is left empty instead of being asked for.
    nameText->text = session_.saveManager.save ? session_.saveManager.CurrentName() : std::string();
    // The first matching case wins: a message from the account hides the offline note, and the
    // offline note hides the one about a missing games account.
    if (!account.message().empty())
        accountNote->text = account.message();
    else if (!online)
        accountNote->text = "Offline: the games account needs a connection.";
    else if (!account.PlatformConfigured() && !linked)
        accountNote->text = "No games account is set up on this device.";
    else
        accountNote->text = linked ? "Your progress is kept with your games account." : "";
}

// Expects `SetSound` and `SetMusic` to keep the dragged value in `sound`; if they did not, the
// next call would pull the slider back. Differences up to 0.0001 count as rounding and are left
// alone.
void SettingsPopupView::Refresh() {
    // A cloud reload may bring other volumes: the sliders follow the profile.
    if (std::fabs(soundSlider->value() - sound->soundSlider) > 1e-4f)
        soundSlider->SetValue(sound->soundSlider);
    if (std::fabs(musicSlider->value() - sound->musicSlider) > 1e-4f)
        musicSlider->SetValue(sound->musicSlider);
    soundMute.Refresh();
    musicMute.Refresh();
    // `finished()` is compared with the last value seen, so each change is handled once, and only
    // when no further action is running.
    if (account.finished() != finishedSeen_ && !account.Busy()) {
        finishedSeen_ = account.finished();
        awaitingPopup->SetActive(false);
        Repaint();
    }
    if (window->activeSelf()) {
        const bool linked = account.IsLinked();
        const std::string name =
            session_.saveManager.save ? session_.saveManager.CurrentName() : std::string();
        // The connect button should be visible exactly when no account is linked, so equal values
        // mean the window shows an outdated state.
        if (connectButton->activeSelf() == linked || nameText->text != name) Repaint();
    }
}

void SettingsPopupView::OnConnectProfile() {
    // An action that did not start shows no waiting cover; the repaint displays the account's
    // message, if it has one.
    if (!account.Connect()) return Repaint();
    awaitingPopup->SetActive(true);
    // Moved to the end of the layer so that it is drawn over the popups already there.
    awaitingPopup->SetAsLastSibling();
}

void SettingsPopupView::OnDisconnectProfile() {
    if (!account.Disconnect()) return Repaint();
    awaitingPopup->SetActive(true);
    awaitingPopup->SetAsLastSibling();
}

void SettingsPopupView::OnDeleteProfile() {
    confirmPopup->SetActive(true);
    confirmPopup->SetAsLastSibling();
}

void SettingsPopupView::OnCancelDeleteProfile() {
    confirmPopup->SetActive(false);
}

void SettingsPopupView::OnConfirmDeleteProfile() {
    confirmPopup->SetActive(false);
    awaitingPopup->SetActive(true);
    awaitingPopup->SetAsLastSibling();
    // Set before the reset begins, so that `Close` is already blocked and `OnMetaLoaded`
    // recognises the load that follows.
    deleting_ = true;
    // The deletion restarts the game from its first scene; the waiting popup stays until then.
    session_.saveManager.ResetPlayerProfile();
}

// Ordinary loads pass through untouched. After a deletion it closes everything directly, because
// `Close` would also save.
void SettingsPopupView::OnMetaLoaded() {
    if (!deleting_) return;
    deleting_ = false;
    awaitingPopup->SetActive(false);
    confirmPopup->SetActive(false);
    window->SetActive(false);
    updateSub_.Reset();
}

}  // namespace frontend
