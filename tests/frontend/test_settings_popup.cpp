// The settings popup with no services: the volumes follow the sliders and the profile (and a
// cloud reload), the account button says it needs a connection, and a deletion asks first and
// waits for the game to start over.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/meta/ui_meta_controller.h"
#include "frontend_fixture.h"
#include "meta/core/session.h"

namespace {

class SettingsPopup : public qb::fronttest::ShellFixture {
protected:
    void SetUp() override {
        session->tutorial.isTutorialFinished = true;
        session->saveManager.save->Name = "Ada";
        OpenShell();
        Tap(shell->fightScreen()->settingsButton);
        ASSERT_TRUE(popup().IsOpen());
    }
    frontend::SettingsPopupView& popup() { return shell->settings(); }
};

TEST_F(SettingsPopup, TheSlidersSetTheVolumesIntoTheProfileAndFollowAReload) {
    float heard = -1;
    shell->onSoundVolume = [&](float v) { heard = v; };
    const auto r = popup().soundSlider->rect();
    // A drag along the slider, longer than a swipe: the slider moves, the screen does not.
    shell->PointerDown(r.x + r.w * 0.9f, r.y + r.h / 2);
    for (int i = 1; i <= 10; ++i) {
        shell->PointerMove(r.x + r.w * (0.9f - 0.08f * float(i)), r.y + r.h / 2);
        Frames(1);
    }
    shell->PointerUp(r.x + r.w * 0.1f, r.y + r.h / 2);
    Frames(1);
    EXPECT_EQ(shell->currentScreen(), qb::CurrentScreen::Fight);
    const float v = popup().soundSlider->value();
    EXPECT_LT(v, 0.2f);
    EXPECT_FLOAT_EQ(session->saveManager.save->settingsData.soundSliderValue, v);
    EXPECT_FLOAT_EQ(popup().sound->sfxVol, qb::SoundSettings::ToDecibels(v));
    EXPECT_FLOAT_EQ(heard, v);

    // A cloud reload with other volumes moves the sliders.
    session->saveManager.save->settingsData.soundSliderValue = 0.8f;
    session->saveManager.save->settingsData.musicSliderValue = 0.3f;
    session->saveManager.OnUpdate.Invoke();
    Frames(1);
    EXPECT_FLOAT_EQ(popup().soundSlider->value(), 0.8f);
    EXPECT_FLOAT_EQ(popup().musicSlider->value(), 0.3f);
    EXPECT_FLOAT_EQ(heard, 0.8f);
}

TEST_F(SettingsPopup, OfflineTheAccountButtonWaitsForAConnection) {
    EXPECT_EQ(popup().nameText->text, "Ada");
    EXPECT_TRUE(popup().connectButton->ActiveInHierarchy());
    EXPECT_FALSE(popup().disconnectButton->ActiveInHierarchy());
    EXPECT_FALSE(popup().connectButton->IsInteractable());
    EXPECT_NE(popup().accountNote->text.find("Offline"), std::string::npos);
    popup().OnConnectProfile();
    EXPECT_FALSE(popup().awaitingPopup->activeSelf()) << "nothing started";
}

TEST_F(SettingsPopup, DeletionAsksFirstAndWaitsForTheRestart) {
    int restarts = 0;
    session->saveManager.restartAtFirstScene = [&] { ++restarts; };
    session->meta.fightCount = 7;
    Tap(popup().deleteButton);
    ASSERT_TRUE(popup().confirmPopup->ActiveInHierarchy());
    Tap(popup().noDeleteButton);
    EXPECT_FALSE(popup().confirmPopup->ActiveInHierarchy());
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(session->saveManager.save->Name, "Ada");

    Tap(popup().deleteButton);
    Tap(popup().yesDeleteButton);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(session->saveManager.save->Name.empty()) << "a new profile";
    EXPECT_TRUE(popup().awaitingPopup->ActiveInHierarchy());
    Tap(popup().closeButton);  // covered by the waiting popup
    EXPECT_TRUE(popup().IsOpen());
    shell->OnMetaLoaded();
    Frames(1);
    EXPECT_FALSE(popup().awaitingPopup->ActiveInHierarchy());
    EXPECT_FALSE(popup().IsOpen());
}

TEST_F(SettingsPopup, AMuteToggleSilencesItsSliderAndGivesTheVolumeBack) {
    float heard = -1;
    shell->onSoundVolume = [&](float v) { heard = v; };
    auto& settings = session->saveManager.save->settingsData;
    popup().soundSlider->SetValue(0.7f);
    popup().musicSlider->SetValue(0.4f);
    Frames(1);
    EXPECT_EQ(popup().soundMute.icon->text, "ON");

    Tap(popup().soundMute.button);
    EXPECT_FLOAT_EQ(popup().soundSlider->value(), 0);
    EXPECT_FLOAT_EQ(settings.soundSliderValue, 0) << "kept in the profile at once";
    EXPECT_FLOAT_EQ(heard, 0);
    EXPECT_EQ(popup().soundMute.icon->text, "OFF");
    EXPECT_FLOAT_EQ(settings.musicSliderValue, 0.4f) << "the other slider is left alone";

    Tap(popup().musicMute.button);
    EXPECT_FLOAT_EQ(settings.musicSliderValue, 0);
    EXPECT_EQ(popup().musicMute.icon->text, "OFF");

    Tap(popup().soundMute.button);
    EXPECT_FLOAT_EQ(popup().soundSlider->value(), 0.7f);
    EXPECT_FLOAT_EQ(settings.soundSliderValue, 0.7f);
    EXPECT_FLOAT_EQ(heard, 0.7f);
    EXPECT_EQ(popup().soundMute.icon->text, "ON");

    // Dragging a muted slider up turns its toggle on by itself.
    popup().musicSlider->SetValue(0.2f);
    Frames(1);
    EXPECT_EQ(popup().musicMute.icon->text, "ON");
}

// A profile saved with the sound muted.
class MutedSettingsPopup : public qb::fronttest::ShellFixture {
protected:
    void SetUp() override {
        session->tutorial.isTutorialFinished = true;
        session->saveManager.save->settingsData.soundSliderValue = 0;
        OpenShell();
        Tap(shell->fightScreen()->settingsButton);
    }
};

TEST_F(MutedSettingsPopup, ItsToggleUnmutesToTheDefaultVolume) {
    auto& popup = shell->settings();
    EXPECT_EQ(popup.soundMute.icon->text, "OFF");
    Tap(popup.soundMute.button);
    // Nothing was taken away in this run: the toggle must still bring the sound back.
    EXPECT_FLOAT_EQ(popup.soundSlider->value(), frontend::SliderUI::kDefaultValue);
    EXPECT_FLOAT_EQ(session->saveManager.save->settingsData.soundSliderValue,
                    frontend::SliderUI::kDefaultValue);
}

}  // namespace
