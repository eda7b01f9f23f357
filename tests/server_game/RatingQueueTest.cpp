// The rating-ordered queue: the closest rating within the window, a window that widens with the wait,
// never the same account, and the entries' serials that the queue's timers name.

#include <gtest/gtest.h>

#include "server/game/RatingQueue.h"

namespace {

using BrenvoServer::Game::RatingQueue;
using namespace std::chrono_literals;

// A window is a starting width in rating points and its growth per second. With {100, 25}, two
// seconds of waiting give 100 + 2 * 25 = 150, which reaches from 1500 to 1640 (140 apart) but not
// from 1800 (160 apart).
TEST(RatingQueue, PairsTheClosestRatingTheWindowAllows) {
    const auto t0 = RatingQueue::Clock::now();
    struct Case {
        const char* what;
        RatingQueue::Window window;
        double newcomer;
        int64_t newcomerAccount;
        std::chrono::seconds after;  // of the waiting players' arrival
        const char* partner;         // nullptr: nobody, the newcomer waits
    };
    // Waiting: "low" 1300 (account 1), "mid" 1500 (account 2), "high" 1800 (account 3).
    const Case cases[] = {
        {"the nearest of the three", {100, 25}, 1480, 9, 0s, "mid"},
        {"the nearest even above", {100, 25}, 1760, 9, 0s, "high"},
        {"too far from everybody at first", {100, 25}, 1650, 9, 0s, nullptr},
        {"reached once the waiting windows have widened", {100, 25}, 1640, 9, 2s, "mid"},
        {"never the same account, the next one instead", {100, 25}, 1500, 2, 10s, "low"},
        {"the same account and nobody else near", {100, 0}, 1500, 2, 10s, nullptr},
        {"no limit: the closest whoever", {0, 0}, 3000, 9, 0s, "high"},
        {"no account meets anyone", {100, 25}, 1310, 0, 0s, "low"},
    };
    for (const Case& c : cases) {
        RatingQueue queue(c.window);
        queue.Add({"low", 1, 1, 1300, t0});
        queue.Add({"mid", 2, 2, 1500, t0});
        queue.Add({"high", 3, 3, 1800, t0});
        // The newcomer arrives at the very moment of the search, so its own window is still at its
        // starting width. The 1640 case therefore shows that one wide enough window, that of the
        // waiting player, is sufficient.
        const auto partner =
            queue.TakePartner({"new", 4, c.newcomerAccount, c.newcomer, t0 + c.after}, t0 + c.after);
        if (!c.partner) {
            EXPECT_FALSE(partner) << c.what;
            // TakePartner does not add the newcomer when nobody fits; the three waiting entries
            // stay as they were.
            EXPECT_EQ(queue.Size(), 3u) << c.what;
            continue;
        }
        ASSERT_TRUE(partner) << c.what;
        EXPECT_EQ(partner->id, c.partner) << c.what;
        EXPECT_EQ(queue.Size(), 2u) << c.what;
        EXPECT_FALSE(queue.Remove(c.partner)) << c.what;  // taken out
    }
}

// The longer wait decides the meeting time. For 1500 against 1800, the first player's window is
// 100 + 8 * 25 = 300 at 8 s, while the second's, a second younger, is only 275. Ratings already in
// reach meet when the second arrives, at 1000 ms.
TEST(RatingQueue, TwoWhoWaitMeetOnceTheWiderWindowReachesTheOther) {
    const auto t0 = RatingQueue::Clock::now();
    struct Case {
        const char* what;
        RatingQueue::Window window;
        double first, second;  // ratings; the first came at t0, the second 1 s later
        int64_t secondAccount;
        std::optional<std::chrono::milliseconds> meet;  // after t0; none: never
    };
    const Case cases[] = {
        {"near enough at once", {100, 25}, 1500, 1580, 2, 1000ms},
        {"the first one's window reaches 300 points after 8 s", {100, 25}, 1500, 1800, 2, 8000ms},
        {"below as above", {100, 25}, 1800, 1500, 2, 8000ms},
        {"windows that never widen", {100, 0}, 1500, 1800, 2, std::nullopt},
        {"no limit: at once", {0, 0}, 1500, 3000, 2, 1000ms},
        {"never one account against itself", {100, 25}, 1500, 1500, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RatingQueue queue(c.window);
        queue.Add({"first", 1, 1, c.first, t0});
        queue.Add({"second", 2, c.secondAccount, c.second, t0 + 1s});
        const auto meet = queue.NextMeeting();
        EXPECT_EQ(queue.NextMeetingOf("second"), meet) << "the newcomer's neighbours give the same time";
        if (!c.meet) {
            EXPECT_FALSE(meet);
            // Even an hour changes nothing: a growth of 0 keeps the width at 100, and a shared
            // account is refused however wide the window gets.
            EXPECT_FALSE(queue.TakeWaitingPair(t0 + 1h));
            continue;
        }
        ASSERT_TRUE(meet);
        // The reported time may be up to 1 ms late but never early, so a timer set to it finds the
        // pair ready when TakeWaitingPair runs.
        EXPECT_GE(*meet, t0 + *c.meet);
        EXPECT_LT(*meet, t0 + *c.meet + 1ms);
        EXPECT_FALSE(queue.TakeWaitingPair(t0 + *c.meet - 1ms)) << "not yet";
        const auto pair = queue.TakeWaitingPair(*meet);
        ASSERT_TRUE(pair);
        EXPECT_EQ(pair->first.id, "first") << "the one who waited longer first";
        EXPECT_EQ(pair->second.id, "second");
        EXPECT_EQ(queue.Size(), 0u);
        EXPECT_FALSE(queue.NextMeeting());
    }
}

TEST(RatingQueue, TheSweepTakesTheClosestPairsAndSkipsOnesOwnAccount) {
    const auto t0 = RatingQueue::Clock::now();
    // Zero growth keeps every window at 100, so only the gaps count: d-e is 50, b-c is 60, a-b is
    // 90 but on one account, and a-c is 150, out of reach.
    RatingQueue queue({100, 0});
    // 1000 and 1090 are one account; 1150 is nearer to 1090 than to 1000; 1400 and 1450 are a pair.
    queue.Add({"a", 1, 1, 1000, t0});
    queue.Add({"b", 2, 1, 1090, t0});
    queue.Add({"c", 3, 3, 1150, t0});
    queue.Add({"d", 4, 4, 1400, t0});
    queue.Add({"e", 5, 5, 1450, t0});
    const auto first = queue.TakeWaitingPair(t0);
    ASSERT_TRUE(first);
    // The smallest gap goes first, although lower ratings are also waiting. All arrived at t0, so
    // within a pair the expected order is that of the lower serial, which here is also the lower
    // rating.
    EXPECT_EQ(first->first.id + first->second.id, "de");
    const auto second = queue.TakeWaitingPair(t0);
    ASSERT_TRUE(second);
    // Taking b with c leaves a alone; c is the only other account near b, since d is 310 points
    // away.
    EXPECT_EQ(second->first.id + second->second.id, "bc");
    EXPECT_FALSE(queue.TakeWaitingPair(t0)) << "a is left with nobody near";
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(RatingQueue, EntriesLeaveByIdOrBySerialOnce) {
    RatingQueue queue({100, 25});
    const auto t0 = RatingQueue::Clock::now();
    queue.Add({"a", 10, 1, 1500, t0});
    queue.Add({"b", 11, 2, 1500, t0});  // the same rating twice
    // Both entries share a rating, so only the serial tells them apart; the result is the id of
    // the entry removed.
    EXPECT_EQ(queue.RemoveSerial(11), "b");
    EXPECT_EQ(queue.RemoveSerial(11), std::nullopt);
    EXPECT_TRUE(queue.Remove("a"));
    EXPECT_FALSE(queue.Remove("a"));
    EXPECT_EQ(queue.Size(), 0u);
    // An equal rating on a different account would match either entry if one were still findable,
    // so this confirms that both removals also reach the partner search.
    EXPECT_FALSE(queue.TakePartner({"c", 12, 3, 1500, t0}, t0));
}

}  // namespace
