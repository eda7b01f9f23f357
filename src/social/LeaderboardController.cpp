/*
 * Shows one board at a time, chosen by two independent settings: match type and period. Opening
 * the panel or pressing a tab goes through Select, which stores the choice, marks the tabs and
 * starts a Load under a new generation number. Load fetches the top rows and the player's own
 * standing, then draws both. Select and Close raise the generation, so a Load still waiting gives
 * up instead of drawing over a newer choice.
 */
#include "social/LeaderboardController.h"

#include <algorithm>

#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "social/RatingTexts.h"
#include "social/SocialCards.h"

namespace Brenvo::Controllers::Social {

namespace {

void SetText(Engine::Object* card, const char* part, const std::string& text) {
    if (Engine::Text* t = CardText(card, part)) t->text = text;
}

void SetAvatar(Engine::Object* card, const std::string& avatarKey) {
    Engine::Image* image = CardAvatar(card);
    const std::string picture = AvatarPicture(avatarKey);
    // With no picture for the key, the image keeps the one it has.
    if (image && !picture.empty()) image->sprite = picture;
}

}  // namespace

// Awake, not Start: the panel wakes when Open first shows it, before Open chooses a board, whereas Start
// waits for the next frame, and a tab pressed before it would go unheard (a board whose answers were
// already there when Open asked for them is shown at once, so a press may well come before that frame).
void LeaderboardController::Awake() {
    // `choose` runs at the press, not here, so each tab changes its own setting and keeps the
    // other as it then stands: on the weekly Classic board, the death match tab selects {true,
    // true}.
    const auto tab = [this](Engine::Button* button, auto choose) {
        if (!button) return;
        button->onClick.AddListener([this, choose] {
            const auto [deathMatch, weekly] = choose();
            Select(deathMatch, weekly);
        });
    };
    tab(classicTab, [this] { return std::pair{false, weekly_}; });
    tab(deathMatchTab, [this] { return std::pair{true, weekly_}; });
    tab(weekTab, [this] { return std::pair{deathMatch_, true}; });
    tab(allTab, [this] { return std::pair{deathMatch_, false}; });
    ShowTabs();
}

void LeaderboardController::Open() {
    if (panel) panel->SetActive(true);
    // The last choice outlives Close, so reopening loads that board afresh; the first time it is
    // Classic, weekly.
    Select(deathMatch_, weekly_);
}

void LeaderboardController::Close() {
    // Makes a Load still waiting for an answer stop before it touches the rows.
    ++generation_;
    if (panel) panel->SetActive(false);
}

void LeaderboardController::Select(bool deathMatch, bool weekly) {
    deathMatch_ = deathMatch;
    weekly_ = weekly;
    ShowTabs();
    Engine::Spawn(*this, Load(++generation_), "LeaderboardController.Load");
}

void LeaderboardController::ShowTabs() {
    const auto mark = [](Engine::Button* tab, bool chosen) {
        if (tab) tab->interactable = !chosen;
        Engine::Image* image = tab ? tab->gameObject()->GetComponent<Engine::Image>() : nullptr;
        if (image)
            image->color = chosen ? Engine::Color{0.31f, 0.42f, 0.93f, 1} : Engine::Color{1, 1, 1, 0.1f};
    };
    mark(classicTab, !deathMatch_);
    mark(deathMatchTab, deathMatch_);
    mark(weekTab, weekly_);
    mark(allTab, !weekly_);
}

Engine::Task<void> LeaderboardController::Load(uint64_t generation) {
    // Copied before the first wait, so both requests name the same board.
    const std::string type = RatedTypeName(deathMatch_);
    const bool weekly = weekly_;
    ApiRequests::Leaderboard top = co_await ApiRequests::LeaderboardRequests::GetTop(type, weekly, TopRows);
    if (generation != generation_) co_return;
    ApiRequests::Leaderboard mine = co_await ApiRequests::LeaderboardRequests::GetMine(type, weekly);
    if (generation != generation_) co_return;

    // The old rows go only now, with both answers in and still wanted, so the previous board stays
    // visible while the new one loads.
    ClearCards(rowsHolder);
    for (const auto& entry : top.entries) {
        Engine::Object* row = NewCard(rowTemplate, rowsHolder);
        // A row that can't be made ends the list; the own row below is still filled.
        if (!row) break;
        row->SetName("Row" + std::to_string(entry.rank));
        // The player's row is recognised by rank, not by name.
        FillRow(row, entry, mine.myRank == entry.rank);
    }
    SetShown(emptyText, top.entries.empty());
    FillOwnRow(mine);
}

void LeaderboardController::FillRow(Engine::Object* row, const ApiRequests::LeaderboardRow& entry,
                                    bool mine) {
    SetText(row, "Rank", std::to_string(entry.rank));
    SetText(row, "Username", entry.userName);
    SetText(row, "Rating", std::to_string(entry.rating));
    SetAvatar(row, entry.avatar);
    // The highlight is only ever set, never taken back, which suits rows made anew for each load;
    // the pinned row passes false and keeps its own colour.
    if (Engine::Image* back = row->GetComponent<Engine::Image>(); back && mine)
        back->color = Engine::Color{1, 0.96f, 0.8f, 1};
}

void LeaderboardController::FillOwnRow(const ApiRequests::Leaderboard& mine) {
    if (!myRow) return;
    // The answer may hold other players' entries too, so the player's own is picked out by rank.
    const auto own = std::find_if(mine.entries.begin(), mine.entries.end(),
                                  [&](const auto& entry) { return mine.myRank == entry.rank; });
    if (own != mine.entries.end()) {
        FillRow(myRow, *own, false);
        return;
    }
    // Not on this board (no rated result in it yet): the player's name and picture, no rank.
    SetText(myRow, "Rank", OffBoardRank);
    SetText(myRow, "Username", Engine::Prefs::GetString("meUsername"));
    SetText(myRow, "Rating", OffBoardRank);
    SetAvatar(myRow, Engine::Prefs::GetString("meAvatar"));
}

}  // namespace Brenvo::Controllers::Social
