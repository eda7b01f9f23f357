// Remote copies of object streaming, fed datagrams directly: how transform and rigid-body datagrams move a
// copy (placement, the snap limits, the velocity blend on the fixed steps), the copy that cannot follow,
// the sender without a body, and leaving clients.

#include <chrono>
#include <cmath>

#include "RtcFixture.h"
#include "engine/RectTransform.h"
#include "engine/Rigidbody.h"
#include "engine/Rigidbody2D.h"
#include "engine/Template.h"
#include "rtc/Plugins/Streaming/GameStreamer.h"
#include "rtc/Plugins/Streaming/ObserverMovement.h"

namespace RtcTest {
namespace {

using namespace BrenvoRtc::Streaming;
using Engine::Object;

// Builds one connected client whose streamer can take datagrams from made-up senders. The three
// observers differ only in what their remote template carries: a 2D body, a 3D body or no body, so
// the object id in a datagram decides which case a test exercises.
class StreamReceiveTest : public RtcFixture {
protected:
    void SetUp() override {
        assets.Write("templates/Copy2D.json", R"({"name": "Copy2D"})");
        assets.Write("templates/Copy3D.json", R"({"name": "Copy3D"})");
        assets.Write("templates/Plain.json", R"({"name": "Plain"})");
        // Gravity is switched off on both body templates so that a copy's velocity and position
        // change only through the streamed values; otherwise the exact velocity checks would drift
        // with each step.
        Engine::Template::RegisterSetup(
            "Copy2D", [](Object& o) { o.AddComponent<Engine::Rigidbody2D>()->gravityScale = 0; });
        Engine::Template::RegisterSetup(
            "Copy3D", [](Object& o) { o.AddComponent<Engine::Rigidbody>()->gravityScale = 0; });

        auto& connection = Connection(peer.Port());
        Await(connection.ConnectAsync());
        ASSERT_TRUE(peer.Accept());
        // The peer plays the server by hand: this message completes the connection, and the wait
        // for connectedEvents keeps the observers from being added before that.
        peer.Send(R"({"Id":"server","Issue":2,"Content":"me000"}<eof>)");
        ASSERT_TRUE(Pump([&] { return connectedEvents == 1; }));
        connection.RecordServerTime(std::chrono::system_clock::now());
        // One observer per template; ten ticks a second, so the blend time is 0.1 s.
        const std::pair<uint8_t, const char*> observers[] = {{7, "Copy2D"}, {8, "Copy3D"}, {9, "Plain"}};
        // The ids come back as two digits in the datagrams, 7 as "07", and as plain numbers in the
        // names of the copies, as in "RemoteObserver#s1aaa/7".
        for (const auto& [id, remote] : observers) {
            ObserverExtension::AddObserver(connection, id)
                ->SetStreamChannel("chan1")
                .SetLocalObject(runtime->CreateObject(std::string("Local") + remote))
                .SetRemoteObject(Engine::Template::Shared(remote))
                .SetTickRate(10)
                .StartStream();
        }
    }

    // Hands the bytes straight to the streamer on the test's own thread, so a test can look for
    // the copy right after the call without running a frame. It relies on the streamer that
    // SetUp's observers brought up.
    static void Receive(const std::string& text) {
        GameStreamer::Instance.load()->OnDatagram(std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Answers null both when there is no copy and when there are several, so a non-null result
    // also proves that the copy is the only one. Use CopiesNamed where none and too many must be
    // told apart.
    Object* Copy(const std::string& sender, int objectId) const {
        const auto all = runtime->FindAllByName("RemoteObserver#" + sender + "/" + std::to_string(objectId));
        return all.size() == 1 ? all.front() : nullptr;
    }
    size_t CopiesNamed(const std::string& sender, int objectId) const {
        return runtime->FindAllByName("RemoteObserver#" + sender + "/" + std::to_string(objectId)).size();
    }

    RawPeer peer;
};

// A 2D body datagram: position, rotation (a quaternion about the depth axis), velocity.
std::string Body2D(const std::string& sender, const std::string& position, float degrees,
                   const std::string& velocity) {
    // A quaternion holds half the angle, hence 360 and not 180 in the conversion to radians. With
    // three decimals, 5.1 degrees is sent as 0.044,0.999 and reads back as about 5.04, which is
    // why the rotation checks allow 0.1.
    const double half = degrees * 3.14159265358979 / 360;
    char rotation[64];
    std::snprintf(rotation, sizeof rotation, "0,0,%.3f,%.3f", std::sin(half), std::cos(half));
    // The head is a five-character sender, the channel, a two-digit object id and two flags: the
    // first is 1 for 3D, the second 1 for a body. Fields follow, split by slashes, each led by a
    // two-digit key. Sender s1aaa at 0.2,0 turned 2 degrees with velocity 2,0 gives
    // "s1aaachan10701010.2,0/020,0,0.017,1.000/042,0/131700000000000".
    return sender + "chan10701" + "01" + position + "/02" + rotation + "/04" + velocity + "/131700000000000";
}

TEST_F(StreamReceiveTest, A2DBodyCopyBlendsItsVelocityOverOneTick) {
    Receive(Body2D("s1aaa", "0.2,0", 2, "2,0"));
    Object* copy = Copy("s1aaa", 7);
    ASSERT_NE(copy, nullptr);
    auto* body = copy->GetComponent<Engine::Rigidbody2D>();
    auto* movement = copy->GetComponent<ObserverMovement>();
    ASSERT_NE(movement, nullptr);
    EXPECT_EQ(body->position(), (Engine::Vector2{0, 0})) << "0.2 units off is left to the blend";
    EXPECT_EQ(body->rotation(), 0) << "2 degrees off is left alone";

    // The movement starts with the first frame, after that frame's step; then each step moves the
    // velocity a fifth of the way further (elapsed / blend time) from where it is.
    runtime->RunFor(0.04, 0.02f);
    EXPECT_NEAR(body->velocity.x, 0.4f, 1e-4);
    // Elapsed time is now 0.04 of 0.1 s, so this step covers 0.4 of the remaining 1.6: 0.4 + 0.64
    // = 1.04.
    runtime->RunFor(0.02, 0.02f);
    EXPECT_NEAR(body->velocity.x, 0.4f + 1.6f * 0.4f, 1e-4);
    // The next steps use shares of 0.6, 0.8 and 1, giving 1.616, 1.9232 and then exactly 2, so the
    // blend ends on the third of these five steps.
    runtime->RunFor(0.1, 0.02f);
    EXPECT_FLOAT_EQ(body->velocity.x, 2);
    EXPECT_FALSE(movement->blending());
}

TEST_F(StreamReceiveTest, A2DBodyCopySnapsAtHalfAUnitAndFiveDegrees) {
    struct Case {
        const char* sender;
        const char* position;
        float degrees;
        Engine::Vector2 expectedPosition;
        float expectedDegrees;
    };
    // The first two cases sit on either side of the limits. An offset of exactly 0.5 already
    // snaps, while the angles stay 0.1 away from 5 because the rounded quaternion cannot carry 5
    // degrees exactly.
    const Case cases[] = {
        {"c1aaa", "0.490,0", 4.9f, {0, 0}, 0},
        {"c2aaa", "0.500,0", 5.1f, {0.5f, 0}, 5.1f},
        {"c3aaa", "3,-1", 30, {3, -1}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        Receive(Body2D(c.sender, c.position, c.degrees, "0,0"));
        Object* copy = Copy(c.sender, 7);
        ASSERT_NE(copy, nullptr);
        const auto* body = copy->GetComponent<Engine::Rigidbody2D>();
        EXPECT_NEAR(body->position().x, c.expectedPosition.x, 1e-4);
        EXPECT_NEAR(body->position().y, c.expectedPosition.y, 1e-4);
        EXPECT_NEAR(body->rotation(), c.expectedDegrees, 0.1);
    }
}

TEST_F(StreamReceiveTest, TransformDatagramsPlaceTheCopyIn2DAnd3D) {
    // Scale (03) stands before rotation (02) here, so fields must be found by key and not by
    // place. The rotation 0,0,0.707,0.707 is a quarter turn about the depth axis, and a scale of
    // two numbers leaves z at 1.
    Receive(
        "t2aaachan10900"
        "011.500,-2/032,2/020,0,0.707,0.707/131700000000000");
    Object* flat = Copy("t2aaa", 9);
    ASSERT_NE(flat, nullptr) << "a transform stream needs no body";
    EXPECT_NEAR(flat->rect()->anchoredPosition().x, 1.5f, 1e-4);
    EXPECT_NEAR(flat->rect()->anchoredPosition().y, -2, 1e-4);
    EXPECT_NEAR(flat->rect()->rotation, 90, 0.1);
    EXPECT_EQ(flat->rect()->localScale, (Engine::Vector3{2, 2, 1}));
    EXPECT_TRUE(log.Contains("timeDiff: "));

    const Engine::Quaternion tilt = Engine::Quaternion::Euler(10, 20, 30);
    char rotation[96];
    std::snprintf(rotation, sizeof rotation, "%.3f,%.3f,%.3f,%.3f", tilt.x, tilt.y, tilt.z, tilt.w);
    Receive(std::string("t3aaachan10910"
                        "011,2,3/02") +
            rotation + "/031,2,3/131700000000000");
    Object* deep = Copy("t3aaa", 9);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->rect()->localPosition(), (Engine::Vector3{1, 2, 3}));
    EXPECT_EQ(deep->rect()->localScale, (Engine::Vector3{1, 2, 3}));
    EXPECT_NEAR(deep->rect()->rotationX, 10, 0.2);
    EXPECT_NEAR(deep->rect()->rotationY, 20, 0.2);
    EXPECT_NEAR(deep->rect()->rotation, 30, 0.2);

    // Only a position is sent this time. Reading it back through the old pointer shows that the
    // existing copy was moved rather than replaced.
    Receive(
        "t2aaachan10900"
        "01-1,1/131700000000001");
    EXPECT_EQ(CopiesNamed("t2aaa", 9), 1u) << "one copy per sender";
    EXPECT_NEAR(flat->rect()->anchoredPosition().x, -1, 1e-4);
}

TEST_F(StreamReceiveTest, A3DBodyCopyTakesTheSettingsAndFollows) {
    // Every setting takes a value unlike its neighbours' where it is checked: 05 is the mass, 06
    // the angular drag, and of the keys 07 to 12 only 11 is set, which must freeze Y and nothing
    // else. The start at 4,0,0 is far past the snap limit, so the body is placed there at once.
    Receive(
        "b3aaachan10811"
        "014,0,0/020,0,0,1/031,1,1/060.100/052.500/150/100/111/120/070/080/090/041,0,0/131700000000000");
    Object* copy = Copy("b3aaa", 8);
    ASSERT_NE(copy, nullptr);
    const auto* body = copy->GetComponent<Engine::Rigidbody>();
    EXPECT_EQ(body->position(), (Engine::Vector3{4, 0, 0}));
    EXPECT_FLOAT_EQ(body->mass, 2.5f);
    EXPECT_FLOAT_EQ(body->angularDrag, 0.1f);
    EXPECT_EQ(body->drag, 0);
    EXPECT_EQ(body->constraints, Engine::RigidbodyConstraints::FreezePositionY);
    // Ten steps: the movement starts after the first, the blend takes five more, and the rest run
    // at the full received velocity.
    runtime->RunFor(0.2, 0.02f);
    EXPECT_FLOAT_EQ(body->velocity.x, 1);
    EXPECT_GT(body->position().x, 4) << "the copy moves on by the received velocity";
}

TEST_F(StreamReceiveTest, BodyStreamsNeedBodiesOnBothSides) {
    // Receiving: a copy that cannot follow is not kept, and the next datagram does not pile up another.
    for (int i = 0; i < 2; ++i)
        Receive(
            "nbaaachan10901"
            "011,1/020,0,0,1/040,0/131700000000000");
    EXPECT_TRUE(log.Contains("cant find Rigidbody on RemoteObserver#nbaaa/9"));
    // Counted rather than looked up, since Copy would answer null for two leftover copies as well.
    EXPECT_EQ(CopiesNamed("nbaaa", 9), 0u);

    // Sending: an observer whose local object has no body stops at its first tick.
    auto& connection = *BrenvoRtc::BrenvoRtcConnection::Instance();
    auto observer = ObserverExtension::AddObserver(connection, 12);
    observer->SetStreamChannel("chan1")
        .SetLocalObject(runtime->CreateObject("NoBody"))
        .StreamByRigidbody()
        .Stream3D()
        .StartStream();
    runtime->RunFor(0.1);
    EXPECT_TRUE(log.Contains("cant find Rigidbody on NoBody"));
    EXPECT_FALSE(observer->Stream);
    const auto& live = GameStreamer::Instance.load()->Observers();
    EXPECT_EQ(std::count(live.begin(), live.end(), observer), 0);
}

TEST_F(StreamReceiveTest, ALeavingClientTakesOnlyItsOwnCopies) {
    Receive(Body2D("l1aaa", "1,1", 0, "0,0"));
    Receive(Body2D("l2aaa", "2,2", 0, "0,0"));
    ASSERT_NE(Copy("l1aaa", 7), nullptr);
    ASSERT_NE(Copy("l2aaa", 7), nullptr);

    auto* streamer = GameStreamer::Instance.load();
    // Neither call may remove anything: a copy goes only when both the sender and the channel
    // match.
    streamer->OnSubscriberLeave("zzzzz", "chan1");  // never sent anything
    streamer->OnSubscriberLeave("l1aaa", "chan2");  // another channel
    EXPECT_NE(Copy("l1aaa", 7), nullptr);
    streamer->OnSubscriberLeave("l1aaa", "chan1");
    // One frame passes before the removed copy is counted.
    runtime->RunFor(0.02);
    EXPECT_EQ(CopiesNamed("l1aaa", 7), 0u);
    EXPECT_NE(Copy("l2aaa", 7), nullptr);

    // A copy that went with something else (a scene load) is forgotten safely and made again.
    runtime->Destroy(Copy("l2aaa", 7));
    // The streamer was not told that the copy was destroyed, so this datagram must notice the dead
    // one and build a new copy instead of writing to it.
    Receive(Body2D("l2aaa", "2,2", 0, "0,0"));
    EXPECT_EQ(CopiesNamed("l2aaa", 7), 1u);
    runtime->Destroy(Copy("l2aaa", 7));
    // Here the leave arrives for a sender whose copy is already gone, so there is nothing left to
    // destroy.
    streamer->OnSubscriberLeave("l2aaa", "chan1");
    EXPECT_EQ(CopiesNamed("l2aaa", 7), 0u);
}

}  // namespace
}  // namespace RtcTest
