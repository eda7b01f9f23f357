/*
 * Converts between datagram text and ObserverPacket. Parse cuts the header at fixed offsets,
 * splits the rest at "/" and lets each key decide how its value is read; ToString goes the other
 * way and lets the stored type decide the text. A malformed number throws and rejects the whole
 * datagram, whereas a vector with the wrong count of parts only leaves that entry empty. Fractions
 * are written with three decimals, so finer detail is lost on the way.
 */
#include "rtc/Plugins/Streaming/ObserverPacket.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "engine/Math.h"
#include "rtc/Models/Quaternion.h"

namespace BrenvoRtc::Streaming {

namespace {

// Returns at least one part and keeps empty ones: "1,,2" gives "1", "" and "2", and an empty text
// gives one empty part. The parts are views into the text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

float ReadNumber(std::string_view text) {
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: the first catches an empty or unreadable text, the second a number
    // followed by something else, such as "1.5x".
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("not a number: " + std::string(text));
    return value;
}

int ReadInteger(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("not an integer: " + std::string(text));
    return value;
}

// The count of parts picks the type: "3,4" is a Vector2 and "3,4,5" a Vector3. Any other count
// gives an empty value, but a bad number within a right count throws.
std::any ReadVector(std::string_view text) {
    const auto parts = Split(text, ',');
    if (parts.size() == 2) return Engine::Vector2{ReadNumber(parts[0]), ReadNumber(parts[1])};
    if (parts.size() == 3)
        return Engine::Vector3{ReadNumber(parts[0]), ReadNumber(parts[1]), ReadNumber(parts[2])};
    return {};
}

// Matches the exact stored type, so an int or a double throws although an int64_t or a float has a
// text form. An empty value gives an empty text, which leaves the entry as its key alone.
std::string ValueText(DataType type, const std::any& value) {
    using BrenvoRTC::Models::Quaternion;
    if (!value.has_value()) return {};
    if (const auto* v2 = std::any_cast<Engine::Vector2>(&value))
        return ObserverPacket::FormatNumber(v2->x) + "," + ObserverPacket::FormatNumber(v2->y);
    if (const auto* v3 = std::any_cast<Engine::Vector3>(&value))
        return ObserverPacket::FormatNumber(v3->x) + "," + ObserverPacket::FormatNumber(v3->y) + "," +
               ObserverPacket::FormatNumber(v3->z);
    if (const auto* q = std::any_cast<Quaternion>(&value))
        return ObserverPacket::FormatNumber(q->x) + "," + ObserverPacket::FormatNumber(q->y) + "," +
               ObserverPacket::FormatNumber(q->z) + "," + ObserverPacket::FormatNumber(q->w);
    if (const auto* b = std::any_cast<bool>(&value)) return *b ? "1" : "0";
    if (const auto* i = std::any_cast<int64_t>(&value)) return std::to_string(*i);
    if (const auto* f = std::any_cast<float>(&value)) return ObserverPacket::FormatNumber(*f);
    // Copied as it is, so the text must not contain "/", which would start a new entry when
    // parsed.
    if (const auto* s = std::any_cast<std::string>(&value)) return *s;
    throw std::invalid_argument("no text form for the value of entry " +
                                std::to_string(static_cast<int>(type)));
}

}  // namespace

std::string ObserverPacket::FormatNumber(float value) {
    if (value == 0) return "0";
    // The bound keeps the cast within long long. So 2 gives "2", 0.5 gives "0.500" and 1.23456
    // gives "1.235".
    if (std::trunc(value) == value && std::fabs(value) < 1e15f)
        return std::to_string(static_cast<long long>(value));
    // The largest float has 39 digits before the point; with a sign, the point and three decimals
    // it takes 44 characters, so it fits.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return text;
}

ObserverPacket ObserverPacket::Parse(std::span<const uint8_t> bytes) {
    return Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// For example "abcderoom10701013,4/0512.5" gives observer "abcde", channel "room1", object 7,
// TwoDivision, Rigidbody, a Position of (3, 4) and a Mass of "12.500". The packet copies what it
// keeps, so the bytes may go after the call.
ObserverPacket ObserverPacket::Parse(std::string_view text) {
    if (text.size() < 14) throw std::invalid_argument("stream packet too short");
    ObserverPacket packet;
    packet.ObserverId = std::string(text.substr(0, 5));
    packet.ChannelId = std::string(text.substr(5, 5));
    const int objectId = ReadInteger(text.substr(10, 2));
    // Two characters can still hold a negative number such as "-1", which would wrap around in the
    // uint8_t.
    if (objectId < 0 || objectId > 255) throw std::invalid_argument("object id out of range");
    packet.ObjectId = static_cast<uint8_t>(objectId);
    packet.DivisionType = static_cast<Streaming::DivisionType>(ReadInteger(text.substr(12, 1)));
    packet.StreamType = static_cast<Streaming::StreamType>(ReadInteger(text.substr(13, 1)));
    for (const auto piece : Split(text.substr(14), '/')) {
        // A datagram with a header alone yields one empty piece, and a trailing "/" yields
        // another; both are skipped rather than rejected.
        if (piece.find_first_not_of(' ') == std::string_view::npos) continue;
        if (piece.size() < 2) throw std::invalid_argument("stream entry without a key");
        const int key = ReadInteger(piece.substr(0, 2));
        const std::string_view value = piece.substr(2);
        std::any parsed;
        switch (static_cast<DataType>(key)) {
            case DataType::Position:
            case DataType::Scale:
            case DataType::Velocity:
                parsed = ReadVector(value);
                break;
            case DataType::Rotation: {
                const auto parts = Split(value, ',');
                if (parts.size() == 4)
                    parsed = BrenvoRTC::Models::Quaternion{ReadNumber(parts[0]), ReadNumber(parts[1]),
                                                           ReadNumber(parts[2]), ReadNumber(parts[3])};
                break;
            }
            case DataType::Mass:
            case DataType::AngularDrag:
            case DataType::Drag:
            case DataType::GravityScale:
                // Reading and writing the number again checks it and brings it to the standard
                // form: "12.5" is stored as "12.500".
                parsed = FormatNumber(ReadNumber(value));
                break;
            case DataType::TimeStamp: {
                int64_t stamp = 0;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), stamp);
                if (ec != std::errc() || end != value.data() + value.size())
                    throw std::invalid_argument("bad time stamp");
                parsed = stamp;
                break;
            }
            case DataType::LockRotationX:
            case DataType::LockRotationY:
            case DataType::LockRotationZ:
            case DataType::LockPositionX:
            case DataType::LockPositionY:
            case DataType::LockPositionZ:
            case DataType::IsKinematic:
                // Any text other than exactly "1" is false, the empty one included, so a flag
                // never rejects a datagram.
                parsed = value == "1";
                break;
            default:
                break;  // a key outside 1 to 16 has no value
        }
        // Added even when no value was read, so the key survives and ToString writes it back.
        packet.Payload.emplace_back(static_cast<DataType>(key), std::move(parsed));
    }
    return packet;
}

std::string ObserverPacket::ToString() const {
    char objectId[8];
    // The padding keeps the header at the offsets Parse expects: id 7 becomes "07". This holds for
    // ids up to 99 and for observer and channel ids of five characters each.
    std::snprintf(objectId, sizeof objectId, "%02u", static_cast<unsigned>(ObjectId));
    std::string text = ObserverId + ChannelId + objectId + std::to_string(static_cast<int>(DivisionType)) +
                       std::to_string(static_cast<int>(StreamType));
    for (size_t i = 0; i < Payload.size(); ++i) {
        if (i) text += '/';
        char key[8];
        std::snprintf(key, sizeof key, "%02d", static_cast<int>(Payload[i].first));
        text += key;
        text += ValueText(Payload[i].first, Payload[i].second);
    }
    return text;
}

std::any ObserverPacket::GetPayloadValue(DataType type) const {
    // The first entry wins when a key is repeated; later ones stay in Payload and are still
    // written by ToString.
    for (const auto& [key, value] : Payload)
        if (key == type) return value;
    return {};
}

}  // namespace BrenvoRtc::Streaming
