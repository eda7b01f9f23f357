// The packet's JSON form and the small records of the library, read and written without a network.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rtc/Enums/ApiResponseCode.h"
#include "rtc/Errors.h"
#include "rtc/Extensions/StringExtensions.h"
#include "rtc/Models/ApiResponse.h"
#include "rtc/Models/ChannelClients.h"
#include "rtc/Models/MicroServiceCallResult.h"
#include "rtc/Models/MicroServiceFunctionCall.h"
#include "rtc/Models/PacketModel.h"

namespace {

using BrenvoRtc::Enums::ApiResponseCode;
using BrenvoRtc::Enums::Issues;
using BrenvoRtc::Enums::PacketParsOptions;
using namespace BrenvoRTC::Models;

// Checks how packets, answers, calls and results turn into JSON text and back, comparing each with
// literal text or values. Reading ignores the case of member names, and for packets it also skips
// unknown members and fills in missing ones with defaults. Text or values of the wrong shape raise
// ConversionError, whereas bad call arguments raise std::invalid_argument. Null differs by type: a
// packet or an answer becomes an empty optional, a member list becomes empty, and a call result
// refuses it.
enum class Kind : int32_t { BattleRoyal = 0, Classic = 1 };

TEST(PacketModel, WritesCompactJsonWithLowerCasedIdAndOptionalTerminator) {
    // The mixed-case id comes out as "server", while an id read from text keeps its case, as the
    // "Server" row of the reading test shows.
    const PacketModel packet("SeRvEr", Issues::MyId, JsonValue("ab12c"));
    EXPECT_EQ(packet.ToString(PacketParsOptions::WithEof),
              R"({"Id":"server","Channel":null,"Issue":2,"Content":"ab12c"}<eof>)");
    // The byte form carries no terminator, so a sender that needs one has to ask for it through
    // ToString.
    const auto bytes = packet.ToBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              R"({"Id":"server","Channel":null,"Issue":2,"Content":"ab12c"})");

    const PacketModel withChannel("Abc", 1000, JsonValue::Object({{"z", 1}, {"a", "سلام"}}), "room1");
    EXPECT_EQ(withChannel.ToString(PacketParsOptions::WithOutEof),
              R"({"Id":"abc","Channel":"room1","Issue":1000,"Content":{"z":1,"a":"سلام"}})");
    // Called without an option, ToString leaves the terminator out. An unset id and channel are
    // written as null, not omitted.
    EXPECT_EQ(PacketModel().ToString(), R"({"Id":null,"Channel":null,"Issue":0,"Content":null})");
}

TEST(PacketModel, ReadsMembersWithoutRegardToCaseAndKeepsDefaults) {
    struct Case {
        const char* text;
        std::optional<std::string> id, channel;
        int32_t issue;
        JsonValue content;
    };
    // The number 9007199254740993 is 2^53 + 1, which a double cannot hold and would round to
    // 9007199254740992, so the row fails if integers are read through floating point.
    const Case cases[] = {
        {R"({"id":"abc","issue":1000,"content":"hello"})", "abc", std::nullopt, 1000, "hello"},
        {R"({"ID":"Server","CHANNEL":"c","ISSUE":3,"CONTENT":null})", "Server", "c", 3, {}},
        {R"({"Issue":5,"unknown":[1,2],"Extra":{"x":1}})", std::nullopt, std::nullopt, 5, {}},
        {R"({})", std::nullopt, std::nullopt, 0, {}},
        {R"({"Id":"a","Issue":1,"Content":9007199254740993})", "a", std::nullopt, 1,
         JsonValue(int64_t{9007199254740993})},
        {R"({"Id":"a","Issue":1,"Content":2.5})", "a", std::nullopt, 1, 2.5},
        {R"({"Id":"a","Issue":1,"Content":true})", "a", std::nullopt, 1, true},
    };
    for (const auto& c : cases) {
        // Names the row's text in a failure, since all rows share the same expectations.
        SCOPED_TRACE(c.text);
        const auto packet = PacketModel::CreatePacketModel(c.text);
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->Id, c.id);
        EXPECT_EQ(packet->Channel, c.channel);
        EXPECT_EQ(packet->Issue, c.issue);
        EXPECT_EQ(packet->Content, c.content);
    }
    const auto object =
        PacketModel::CreatePacketModel(R"({"Id":"a","Issue":1001,"Content":{"players":["x","y"]}})");
    ASSERT_TRUE(object && object->Content.IsObject());
    // Lookups inside the content ignore case too, so "PLAYERS" finds "players".
    EXPECT_EQ(object->Content.Member("PLAYERS")->At(1).AsString(), "y");
    EXPECT_TRUE(PacketModel::CreatePacketModel("{\"Content\":5}")->Content.IsInteger());
}

TEST(PacketModel, NullTextGivesNothingAndOtherTextThrows) {
    // The literal null is a valid way to say there is no packet, so it gives an empty optional and
    // does not throw.
    EXPECT_FALSE(PacketModel::CreatePacketModel("null"));
    // Empty text is an error here, unlike in ApiResponse::Parse. The rows also cover documents
    // that are not objects, members of the wrong type, an unclosed object, and 99999999999, which
    // does not fit the 32-bit issue.
    for (const char* bad : {"", "not json", "[1,2]", "\"text\"", "42", R"({"Issue":"x"})",
                            R"({"Issue":99999999999})", R"({"Id":{"a":1}})", "{\"Id\":\"a\""})
        EXPECT_THROW(PacketModel::CreatePacketModel(bad), BrenvoRtc::ConversionError) << bad;
    // Documents nested past the limit are refused before the JSON reader recurses into them.
    EXPECT_THROW(PacketModel::CreatePacketModel("{\"Content\":" + std::string(100000, '[') +
                                                std::string(100000, ']') + "}"),
                 BrenvoRtc::ConversionError);
}

TEST(PacketModel, InvalidUtf8IsReadWithReplacementCharacters) {
    // The byte D8 opens a two-byte UTF-8 sequence, but a quote follows it. Only that byte may be
    // replaced, by EF BF BD (U+FFFD); swallowing the quote as well would leave the string
    // unclosed.
    const auto packet = PacketModel::CreatePacketModel("{\"Content\":\"a\xD8\"}");
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->Content.AsString(), "a\xEF\xBF\xBD");
}

TEST(ApiResponse, ReadsCaseInsensitivelyAndGivesNothingForEmptyOrNull) {
    const auto response =
        ApiResponse::Parse(R"({"code":-101,"BODY":{"count":3},"codemessage":"ClientAlreadyInChannel"})");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->Code, ApiResponseCode::ClientAlreadyInChannel);
    EXPECT_EQ(response->Body.Member("count")->AsInt32(), 3);
    EXPECT_EQ(response->CodeMessage, "ClientAlreadyInChannel");
    // An empty answer and a null one both give nothing, so a caller has to test the optional
    // before reading the code.
    EXPECT_FALSE(ApiResponse::Parse(""));
    EXPECT_FALSE(ApiResponse::Parse(" null "));
    EXPECT_THROW(ApiResponse::Parse("<html>"), BrenvoRtc::ConversionError);
}

TEST(MicroServiceFunctionCall, WritesParametersInTheCallersOrderWithEnumerationsAsNumbers) {
    // ParamsOf turns the object's members into a list of name and value pairs, with Kind::Classic
    // written as 1.
    MicroServiceFunctionCall call{
        "main", "matchMaking", "addToQueue",
        MicroServiceFunctionCall::ParamsOf(JsonValue::Object({{"netId", "abc"}, {"type", Kind::Classic}}))};
    EXPECT_EQ(
        call.ToString(),
        R"({"MicroServiceName":"main","ModuleName":"matchMaking","FunctionName":"addToQueue","Params":[{"ParameterName":"netId","Value":"abc"},{"ParameterName":"type","Value":1}]})");

    // Sorting by name would put opponentId first, so this input shows that the caller's order is
    // kept.
    const auto ordered = MicroServiceFunctionCall::ParamsOf(
        JsonValue::Object({{"senderId", "s"}, {"opponentId", "o"}, {"type", 0}}));
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].ParameterName, "senderId");
    EXPECT_EQ(ordered[1].ParameterName, "opponentId");

    MicroServiceFunctionCall none{"main", "game", "leaveGame",
                                  MicroServiceFunctionCall::ParamsOf(JsonValue())};
    // Having no arguments is written as an empty list, not as null or a missing member.
    EXPECT_NE(none.ToString().find(R"("Params":[])"), std::string::npos);
    // Only an object or null can become parameters. A bare value has no name to send it under, so
    // it is refused as the caller's mistake.
    EXPECT_THROW(MicroServiceFunctionCall::ParamsOf(JsonValue("bare")), std::invalid_argument);
    EXPECT_THROW(MicroServiceFunctionCall::ParamsOf(JsonValue(5)), std::invalid_argument);
}

TEST(MicroServiceCallResult, ReadsTheRecordAndRefusesNull) {
    const auto result =
        MicroServiceCallResult::FromJson(JsonValue::Parse(R"({"success":true,"RESULT":{"m":"x"}})"));
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.Result.Member("m")->AsString(), "x");
    const auto failed =
        MicroServiceCallResult::FromJson(JsonValue::Parse(R"({"Success":false,"Result":null})"));
    EXPECT_FALSE(failed.Success);
    EXPECT_TRUE(failed.Result.IsNull());
    // A null record is an error at this level, so a caller that may have no record must check for
    // that before converting.
    EXPECT_THROW(MicroServiceCallResult::FromJson(JsonValue()), BrenvoRtc::ConversionError);
    // Text is not coerced to a boolean: "yes" is refused and does not count as true.
    EXPECT_THROW(MicroServiceCallResult::FromJson(JsonValue::Parse(R"({"Success":"yes"})")),
                 BrenvoRtc::ConversionError);
}

TEST(ChannelClient, ConvertsTheMemberListAndNullToEmpty) {
    // The two entries spell their member names differently, and the second has an empty memory,
    // which is still a valid client.
    const auto clients = ChannelClient::ListFromJson(
        JsonValue::Parse(R"([{"id":"a1","memory":{"myId":7}},{"Id":"b2","Memory":{}}])"));
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0].Id, "a1");
    EXPECT_EQ(clients[0].Memory.at("myId").AsInt64(), 7);
    // Null stands for no members, while a value that is neither a list nor null is refused.
    EXPECT_TRUE(ChannelClient::ListFromJson(JsonValue()).empty());
    EXPECT_THROW(ChannelClient::ListFromJson(JsonValue("x")), BrenvoRtc::ConversionError);
}

TEST(Enumerations, CodesHaveTheirNamesAndNumbers) {
    EXPECT_EQ(BrenvoRtc::Enums::ToString(ApiResponseCode::MicroServiceFunctionNotFound),
              "MicroServiceFunctionNotFound");
    EXPECT_EQ(static_cast<int>(ApiResponseCode::MicroServiceFunctionDosntDeclare), -299);
    // A number without a name is written as its digits, so an unknown code from a server can still
    // be shown.
    EXPECT_EQ(BrenvoRtc::Enums::ToString(static_cast<ApiResponseCode>(7)), "7");
    EXPECT_FLOAT_EQ(BrenvoRtc::Extensions::StringExtensions::ToFloat("1.5"), 1.5f);
    // Text that does not start with a number throws and does not quietly become zero.
    EXPECT_THROW(BrenvoRtc::Extensions::StringExtensions::ToFloat("x1"), std::invalid_argument);
}

}  // namespace
