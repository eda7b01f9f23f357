// What a campaign card shows for the player's progress, and whether it can be pressed.

#include <gtest/gtest.h>

#include "campaign/Campaign/chapterLevelCard.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"

namespace {

using Brenvo::Controllers::chapterLevelCard;
using Brenvo::Enums::OfflineStateMode;

// Builds a card from named parts, attaches chapterLevelCard and takes that same card through
// several states of progress. FetchCard receives the texts, the click action and the passed and
// playable lists, from which it derives the state and the one state icon to show. Because the card
// is reused, each round also has to undo what the previous one left.
TEST(CardState, OneStateIconFromThePassedAndPlayableLists) {
    Engine::Runtime runtime;
    Engine::Object* card = runtime.CreateObject("Card");
    card->AddComponent<Engine::Button>();
    for (const char* part : {"Icon", "LockIcon", "UnlockIcon", "CanPlayIcon"})
        card->AddChild(part)->AddComponent<Engine::Image>();
    for (const char* part : {"Title", "Desc"}) card->AddChild(part)->AddComponent<Engine::Text>();
    chapterLevelCard* c = chapterLevelCard::AttachTo(*card);

    struct Case {
        std::vector<std::string> passed, playable;
        OfflineStateMode state;
        const char* shown;
    };
    // Passed is decided first, so a level in both lists counts as passed. Entries for other levels
    // do not help: the card stays locked.
    const Case cases[] = {
        {{"lvl"}, {"lvl"}, OfflineStateMode::Passed, "UnlockIcon"},
        {{"lvl"}, {}, OfflineStateMode::Passed, "UnlockIcon"},
        {{}, {"lvl"}, OfflineStateMode::CanPlay, "CanPlayIcon"},
        {{"other"}, {"other"}, OfflineStateMode::Locked, "LockIcon"},
    };
    for (const Case& k : cases) {
        int clicks = 0;
        // The action refers to this round's counter, so FetchCard must replace the previous
        // action; an old one would write to a variable that is gone.
        c->FetchCard(
            "title", "desc", "lvl", [&] { ++clicks; }, k.passed, k.playable, "chapter_1");
        EXPECT_EQ(c->state, k.state);
        for (const char* icon : {"LockIcon", "UnlockIcon", "CanPlayIcon"})
            EXPECT_EQ(card->Find(icon)->activeSelf(), std::string(icon) == k.shown) << icon;
        // Pressed in the locked state too, where the action still runs: FetchCard does not hold it
        // back.
        c->cardCLick->Click();
        EXPECT_EQ(clicks, 1) << "the click action is the card's only one";
    }
    EXPECT_EQ(c->Title->text, "title");
    EXPECT_EQ(c->Icon->sprite, "chapter_1");
}

}  // namespace
