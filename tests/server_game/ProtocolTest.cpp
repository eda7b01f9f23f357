// The contents the referee writes as text keep the bytes peers read: these members, in this order.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/GameProtocol.h"
#include "server/realtime/JsonText.h"

namespace BrenvoServer {
namespace {

TEST(Protocol, ContentsKeepTheirBytes) {
    std::string word;
    Brenvo::Protocol::WriteWordPlayed(word, 4, "a\"1", "سلام", AppendJsonString);
    EXPECT_EQ(word, R"({"correct":1,"point":4,"senderId":"a\"1","word":"سلام"})");

    std::string turn;
    const Brenvo::Protocol::TurnScore scores[2] = {{"p1", 3}, {"p2", 0}};
    Brenvo::Protocol::WriteTurn(turn, R"("به ۴۰ برسید")", "p2", 20, scores, std::string(1, '\0'), R"(["ژ"])",
                                "م", AppendJsonString);
    EXPECT_EQ(turn, R"({"Condition":"به ۴۰ برسید","CurrentTurn":"p2","EachRoundTime":20,)"
                    R"("PlayersWithScore":[{"Id":"p1","Point":3},{"Id":"p2","Point":0}],)"
                    R"("endChar":"\u0000","excludeChars":["ژ"],"firstChar":"م","startWordConstant":""})");
    // The same as the JSON library writes the object.
    const auto parsed = nlohmann::json::parse(turn);
    EXPECT_EQ(parsed.dump(), turn);
    EXPECT_EQ(nlohmann::json::parse(word).dump(), word);
}

}  // namespace
}  // namespace BrenvoServer
