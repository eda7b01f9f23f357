/*
 * Converts packets between their in-memory form and JSON text or bytes. FromBytes hands its bytes
 * to CreatePacketModel, which walks the parsed members and passes each to the reader for its kind;
 * ToBytes goes the other way through ToString. The readers accept several JSON kinds for one
 * member and throw ConversionError for the rest, so a caller gets a whole packet, nothing, or an
 * error.
 */
#include "rtc/Models/PacketModel.h"

#include <charconv>
#include <limits>

#include "rtc/Errors.h"
#include "rtc/Internal/Json.h"

namespace BrenvoRTC::Models {

using BrenvoRtc::Internal::Json;

namespace {

// Appended by ToString only for WithEof; CreatePacketModel expects text without it.
constexpr const char* Terminator = "<eof>";

// A string member: text stays text, null stays null, a number or boolean becomes its JSON text.
std::optional<std::string> ReadText(const Json& value, const char* member) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number() || value.is_boolean()) return BrenvoRtc::Internal::Dump(value);
    throw BrenvoRtc::ConversionError(std::string("packet member ") + member + " is not text");
}

// Accepts an integer, a real without fraction or a decimal string, brings each to 64 bits and then
// applies one range check for int32. So 7, 7.0 and "7" all give 7, while 7.5, "7x" and 2147483648
// throw.
int32_t ReadIssue(const Json& value) {
    int64_t number = 0;
    if (value.is_number_integer()) {
        // Large unsigned values must be refused before the signed read: 18446744073709551615 read
        // as int64_t would turn into -1 and pass the range check at the end.
        if (value.is_number_unsigned() &&
            value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            throw BrenvoRtc::ConversionError("packet issue out of range");
        number = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d != static_cast<double>(static_cast<int64_t>(d)))
            throw BrenvoRtc::ConversionError("packet issue is not an integer");
        number = static_cast<int64_t>(d);
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        // from_chars stops at the first character it can't use and still reports success, so
        // "12abc" is caught only by comparing the end position. Empty text and numbers beyond 64
        // bits are caught by the error code.
        if (ec != std::errc() || end != text.data() + text.size())
            throw BrenvoRtc::ConversionError("packet issue is not a number");
    } else {
        throw BrenvoRtc::ConversionError("packet issue is not a number");
    }
    if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        throw BrenvoRtc::ConversionError("packet issue out of range");
    return static_cast<int32_t>(number);
}

}  // namespace

// Only the constructors lower the id's case; CreatePacketModel stores the id as it was received,
// and the defaulted comparison is case-sensitive.
PacketModel::PacketModel(std::string_view id, int32_t issue, JsonValue content)
    : Id(BrenvoRtc::Internal::ToLowerAscii(id)), Issue(issue), Content(std::move(content)) {}

PacketModel::PacketModel(std::string_view id, int32_t issue, JsonValue content,
                         std::optional<std::string> channel)
    : Id(BrenvoRtc::Internal::ToLowerAscii(id)),
      Channel(std::move(channel)),
      Issue(issue),
      Content(std::move(content)) {}

PacketModel::PacketModel(std::string_view id, BrenvoRtc::Enums::Issues issue, JsonValue content)
    : PacketModel(id, static_cast<int32_t>(issue), std::move(content)) {}

PacketModel::PacketModel(std::string_view id, BrenvoRtc::Enums::Issues issue, JsonValue content,
                         std::optional<std::string> channel)
    : PacketModel(id, static_cast<int32_t>(issue), std::move(content), std::move(channel)) {}

std::optional<PacketModel> PacketModel::CreatePacketModel(std::string_view text) {
    Json json = BrenvoRtc::Internal::ParseNetworkJson(text);
    // The text "null" is a valid answer meaning no packet, so it is told apart from other
    // non-objects, which are errors.
    if (json.is_null()) return std::nullopt;
    if (!json.is_object()) throw BrenvoRtc::ConversionError("a packet must be a JSON object");
    PacketModel packet;
    // Members in the order written; when a name appears twice (in any case) the later one counts.
    for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& name = it.key();
        // Null is accepted for "Id" and "Channel" but not for "Issue", where ReadIssue throws;
        // only an absent "Issue" leaves 0. The content is moved out of the local JSON tree, which
        // is not read again at that member.
        if (BrenvoRtc::Internal::EqualsIgnoreCase(name, "Id"))
            packet.Id = ReadText(it.value(), "Id");
        else if (BrenvoRtc::Internal::EqualsIgnoreCase(name, "Channel"))
            packet.Channel = ReadText(it.value(), "Channel");
        else if (BrenvoRtc::Internal::EqualsIgnoreCase(name, "Issue"))
            packet.Issue = ReadIssue(it.value());
        else if (BrenvoRtc::Internal::EqualsIgnoreCase(name, "Content"))
            packet.Content = JsonValue(std::move(it.value()));
    }
    return packet;
}

std::optional<PacketModel> PacketModel::FromBytes(std::span<const uint8_t> bytes) {
    return CreatePacketModel(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string PacketModel::ToString(BrenvoRtc::Enums::PacketParsOptions option) const {
    Json json = Json::object();
    // An unset id or channel is written as null instead of being left out, so each text has all
    // four members, for example {"Id":"server","Channel":null,"Issue":3,"Content":null}.
    json["Id"] = Id ? Json(*Id) : Json(nullptr);
    json["Channel"] = Channel ? Json(*Channel) : Json(nullptr);
    json["Issue"] = Issue;
    json["Content"] = Content.Raw();
    std::string text = BrenvoRtc::Internal::Dump(json);
    if (option == BrenvoRtc::Enums::PacketParsOptions::WithEof) text += Terminator;
    return text;
}

std::vector<uint8_t> PacketModel::ToBytes() const {
    const std::string text = ToString(BrenvoRtc::Enums::PacketParsOptions::WithOutEof);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace BrenvoRTC::Models
