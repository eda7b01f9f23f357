/*
 * Connects the rating components to a scene's objects and hands them the parts they fill. Lookups
 * go by path strings, so the strings here must match the object names in the scene's layout. The
 * leaderboard set-up also wires the buttons that open and close its panel, while the record and
 * duel set-ups just set fields and leave the rest to the component.
 */
#include "app/RatingScenes.h"

#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "social/DuelRatingView.h"
#include "social/LeaderboardController.h"
#include "social/PlayerRecordView.h"

namespace Brenvo::App {

using Controllers::Social::DuelRatingView;
using Controllers::Social::LeaderboardController;
using Controllers::Social::PlayerRecordView;

void AttachLeaderboard(Engine::Scene& scene) {
    const std::string card = "Canvas/LeaderboardPanel/Card/";
    Engine::Object* panel = scene.Get("Canvas/LeaderboardPanel");
    auto* board = panel->AddComponent<LeaderboardController>();
    board->panel = panel;
    board->rowsHolder = scene.Get(card + "RowsScroll/RowsHolder");
    board->rowTemplate = scene.GetTemplate("LeaderboardRow");
    board->myRow = scene.Get(card + "MyRow");
    board->emptyText = scene.Get(card + "EmptyText");
    board->classicTab = scene.Get<Engine::Button>(card + "TypeTabs/ClassicTab");
    board->deathMatchTab = scene.Get<Engine::Button>(card + "TypeTabs/DeathMatchTab");
    board->weekTab = scene.Get<Engine::Button>(card + "PeriodTabs/WeekTab");
    board->allTab = scene.Get<Engine::Button>(card + "PeriodTabs/AllTab");
    scene.Get<Engine::Button>("Canvas/LeaderboardBtn")->onClick.AddListener([board] { board->Open(); });
    // The dimmed background and the close button share one action; "Dim" becomes
    // "Canvas/LeaderboardPanel/Dim".
    for (const char* closer : {"Dim", "Card/CloseBtn"})
        scene.Get<Engine::Button>("Canvas/LeaderboardPanel/" + std::string(closer))
            ->onClick.AddListener([board] { board->Close(); });
}

void AttachPlayerRecord(Engine::Scene& scene) {
    const std::string card = "Canvas/ProfilePanel/Panel/RecordCard";
    auto* view = scene.Get(card)->AddComponent<PlayerRecordView>();
    // `card` has no trailing slash here, unlike in AttachLeaderboard, so the helper adds it:
    // "Wins" is read from "Canvas/ProfilePanel/Panel/RecordCard/Wins/Value".
    const auto value = [&](const char* cell) {
        return scene.Get<Engine::Text>(card + "/" + cell + "/Value");
    };
    view->wins = value("Wins");
    view->losses = value("Losses");
    view->streak = value("Streak");
    view->bestStreak = value("BestStreak");
    view->bestWord = value("BestWord");
    view->classicRating = value("ClassicRating");
    view->deathMatchRating = value("DeathMatchRating");
}

void AttachDuelRatings(Engine::Scene& scene) {
    auto* view = scene.Get("Canvas/GameModeSpliter/OnlineVariant")->AddComponent<DuelRatingView>();
    view->otherRatingBox = scene.Get("Canvas/MainPanel/Banner/OtherSide/OtherRatingBox");
    // The win and lose cards are separate objects with a box each, so the view gets both, the
    // winner's first.
    view->resultBoxes = {scene.Get("Canvas/WinLosePanel/WinBox/Card/RatingBox"),
                         scene.Get("Canvas/WinLosePanel/LoseBox/Card/RatingBox")};
}

}  // namespace Brenvo::App
