#pragma once
// What a duel against the computer means to the game around it. The duel only raises these; the
// composition of the duel screen (src/app) installs the handlers that take hearts, record campaign
// progress and refresh the cached meta values, so the duel itself never pays or records anything.
// An absent handler is skipped, which is how the duel runs alone in its own tests and tools.

#include <functional>
#include <string>

namespace Brenvo::Duel {

// A won campaign level, with the names the progress lists need.
struct LevelWon {
    std::string level;        // LevelName
    std::string nextLevel;    // LevelNextName; empty after a chapter's last level
    std::string chapterName;  // the chapter's card title (passed when nextChapter is set)
    std::string nextChapter;  // ChapterNextName; set on a chapter's last level
    std::string chapterIcon;  // the chapter's avatar, earned with the chapter
};

struct DuelOutcomeHandlers {
    // A lost or abandoned duel costs a heart (called before the result panel shows).
    std::function<void()> heartLost;
    // The duel of a chapter's last level has started: the next chapter is offered.
    std::function<void(const std::string& nextChapter)> chapterOffered;
    // A level that counts for progress was won.
    std::function<void(const LevelWon&)> levelWon;
    // The result panel is up: refresh the cached meta values it reads.
    std::function<void()> resultShown;
    // The won panel's "next level" button: starts the campaign level after `level`. Without it the
    // button stays hidden.
    std::function<void(const std::string& level)> playNextLevel;
};

// The process's handlers; set once by the composition before any duel starts.
DuelOutcomeHandlers& OutcomeHandlers();

}  // namespace Brenvo::Duel
