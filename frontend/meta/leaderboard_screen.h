// The leaderboard screen: the top players by rating and the player's own row, fetched again
// each time the screen comes into view. Rows are pooled: a shorter list hides the rows it no
// longer needs and keeps them for the next. Without a signed-in connection it says it is
// offline; a fetch that fails says so and the next visit tries again.
//
// Element names: LeaderboardTitle, LeaderboardPlayer (the player's row), LeaderboardWaiting,
// LeaderboardStatus, LeaderboardRows (a scroll view) with LeaderboardItem (the hidden template)
// and LeaderboardRow rows; each row has Medal, Place, Name and Score.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/meta/meta_screen.h"
#include "game/online_view.h"

namespace qb::online {
class GameServices;
}

namespace frontend {

// Where the rows come from: the game's services, or a test's.
class ILeaderboardSource {
public:
    virtual ~ILeaderboardSource() = default;
    // Signed in to the services now.
    virtual bool Online() const = 0;
    // Until the cloud profile has synchronised and the leaderboard has signed in.
    virtual qb::online::Task<void> WaitReady() = 0;
    virtual qb::online::Task<qb::online::PlayerLeaderboardEntry> Player() = 0;
    virtual qb::online::Task<std::vector<qb::online::PlayerLeaderboardEntry>> Top(int count) = 0;
};

// The game's services (`services` asked at the time of each fetch; none: offline).
std::unique_ptr<ILeaderboardSource> MakeServicesLeaderboardSource(
    std::function<qb::online::GameServices*()> services);

class LeaderboardScreen : public MetaScreen {
public:
    static constexpr const char* LeaderboardName = "PlayerScore";
    static constexpr int kCountViewRecords = 20;
    static constexpr int kMedals = 3;

    struct Row {
        engine::ui::Element* e = nullptr;
        engine::ui::Image* medal = nullptr;
        engine::ui::Text *place = nullptr, *name = nullptr, *score = nullptr;
    };
    // What a fetch brought; shared with the fetch, which may outlive the screen.
    struct Model {
        enum class State { Idle, Waiting, Shown, Offline, Failed };
        State state = State::Idle;
        bool refreshing = false;
        int fetched = 0;  // completed fetches
        std::optional<qb::online::PlayerLeaderboardEntry> player;
        std::vector<qb::online::PlayerLeaderboardEntry> top;
    };

    LeaderboardScreen(MetaScreenContext context, std::unique_ptr<ILeaderboardSource> source)
        : MetaScreen(context), source_(std::move(source)), model_(std::make_shared<Model>()) {}

    void Build(engine::ui::Element& page) override;
    void Refresh(float dt) override;
    void OnShown() override;

    // Paints one row: a medal for the first places, else the place as text.
    static void Paint(Row& row, int place, const std::string& name, int score);

    const Model& model() const { return *model_; }
    Row playerRow;
    std::vector<Row> rows;  // in use, top first
    std::vector<Row> pool;  // hidden, for later
    engine::ui::Text* waiting = nullptr;
    engine::ui::Text* status = nullptr;
    engine::ui::ScrollView* list = nullptr;

private:
    Row MakeRow(engine::ui::Element* parent, const std::string& name);
    void Show();

    std::unique_ptr<ILeaderboardSource> source_;
    std::shared_ptr<Model> model_;
    int painted_ = -1;
    Model::State shownState_ = Model::State::Idle;
    engine::ui::Element* itemTemplate_ = nullptr;
};

}  // namespace frontend
