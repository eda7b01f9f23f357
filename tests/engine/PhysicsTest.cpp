// The physics step on the virtual clock: positions after N fixed steps against the closed forms of the
// step (semi-implicit Euler with drag as a division by 1 + drag * dt).

#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "engine/Physics.h"
#include "engine/RectTransform.h"
#include "engine/Rigidbody.h"
#include "engine/Rigidbody2D.h"
#include "engine/Runtime.h"

using namespace Engine;

namespace {

// Position along one axis after n steps of dt from x0 with velocity v0, acceleration g and drag c.
double ClosedForm(double x0, double v0, double g, double c, int n, double dt) {
    // Each step does v = (v + g * dt) * k and then x += v * dt, so k is the factor by which drag
    // scales the speed in one step.
    const double k = 1 / (1 + c * dt);
    // Without drag k is 1 and the series below would divide by zero. The speed gained grows by g *
    // dt each step, so the sum is 1 + 2 + ... + n; for n = 2 gravity adds 3 * g * dt * dt.
    if (c == 0) return x0 + v0 * n * dt + g * dt * dt * n * (n + 1) / 2.0;
    const double s = k * (1 - std::pow(k, n)) / (1 - k);  // sum of k^i for i = 1..n
    // After i steps the speed is v0 * k^i plus g * dt * (k + ... + k^i). Summing the first part
    // over all steps gives v0 * s, and the second gives g * dt * k / (1 - k) * (n - s).
    return x0 + dt * (v0 * s + g * dt * k / (1 - k) * (n - s));
}

class PhysicsTest : public EngineTest::EngineFixture {
protected:
    // Gravity is static and shared by every runtime, so it is set here rather than taken as some
    // other test left it.
    PhysicsTest() {
        Physics::gravity = {0, -9.81f, 0};
        Physics::gravity2D = {0, -9.81f};
    }
    void Steps(int n, float frameSeconds = 1.0f / 30) {
        const uint64_t before = runtime->fixedStepCount();
        runtime->RunFor(n * static_cast<double>(runtime->fixedDeltaTime), frameSeconds);
        // Guards the tests' arithmetic: they compute positions for exactly n steps, so rounding in
        // the run time must not add or lose one. A failed ASSERT leaves only this helper, not the
        // calling test.
        ASSERT_EQ(runtime->fixedStepCount() - before, static_cast<uint64_t>(n));
    }
};

// One row drives a flat and a deep body with the same numbers, so both kinds are held to the same
// formula.
struct Case {
    const char* name;
    float vx, vy, drag, gravityScale;
    bool kinematic;
    bool freezeY;
};

const Case kCases[] = {
    {"falls under gravity", 2, 5, 0, 1, false, false}, {"slows by drag", 3, -1, 0.8f, 0, false, false},
    {"falls with drag", 1, 4, 0.5f, 1, false, false},  {"half gravity", 0, 0, 0, 0.5f, false, false},
    {"frozen vertical axis", 2, 5, 0, 1, false, true}, {"kinematic stays", 2, 5, 0.3f, 1, true, false},
};

TEST_F(PhysicsTest, BodiesMatchTheClosedFormAfterNSteps) {
    constexpr int n = 75;
    const double dt = runtime->fixedDeltaTime;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Object* flat = runtime->CreateObject("Flat");
        flat->rect()->SetAnchoredPosition({10, 20});
        auto* b2 = flat->AddComponent<Rigidbody2D>();
        Object* deep = runtime->CreateObject("Deep");
        deep->rect()->SetLocalPosition({10, 20, -3});
        auto* b3 = deep->AddComponent<Rigidbody>();
        b2->velocity = {c.vx, c.vy};
        b3->velocity = {c.vx, c.vy, 1};
        b2->drag = b3->drag = c.drag;
        b2->gravityScale = b3->gravityScale = c.gravityScale;
        b2->isKinematic = b3->isKinematic = c.kinematic;
        if (c.freezeY) {
            b2->constraints = RigidbodyConstraints2D::FreezePositionY;
            b3->constraints = RigidbodyConstraints::FreezePositionY;
        }
        // Both bodies exist before this run and therefore go through the same 75 steps.
        Steps(n);

        const double g = -9.81 * c.gravityScale;
        // A kinematic body is expected to stay at its start even though it was given a velocity. A
        // frozen axis stops only the vertical motion, so x still follows the formula.
        const double x = c.kinematic ? 10 : ClosedForm(10, c.vx, 0, c.drag, n, dt);
        const double y = c.kinematic || c.freezeY ? 20 : ClosedForm(20, c.vy, g, c.drag, n, dt);
        // Depth has a starting speed of 1 and no gravity, so drag is the only thing that changes
        // it.
        const double z = c.kinematic ? -3 : ClosedForm(-3, 1, 0, c.drag, n, dt);
        EXPECT_NEAR(b2->position().x, x, 2e-3);
        EXPECT_NEAR(b2->position().y, y, 2e-3);
        EXPECT_NEAR(b3->position().x, x, 2e-3);
        EXPECT_NEAR(b3->position().y, y, 2e-3);
        EXPECT_NEAR(b3->position().z, z, 2e-3);
        EXPECT_NEAR(flat->rect()->anchoredPosition().y, y, 2e-3) << "the body writes the object's transform";
        if (c.freezeY) {
            // The row starts with a vertical speed of 5, so the freeze must clear the speed as
            // well as hold the position.
            EXPECT_EQ(b2->velocity.y, 0);
        }
        runtime->Destroy(flat);
        runtime->Destroy(deep);
    }
}

TEST_F(PhysicsTest, TheStepCountFollowsGameTimeNotFrames) {
    Object* a = runtime->CreateObject("A");
    auto* body = a->AddComponent<Rigidbody2D>();
    body->velocity = {1, 0};
    body->gravityScale = 0;
    runtime->RunFor(1.0, 1.0f / 7);  // frames that are not a multiple of the step
    // A frame of 1/7 second holds 7.14 steps of 0.02. Dropping the fraction each frame would give
    // 7 * 7 = 49 steps, so 50 shows that the remainder is carried over.
    EXPECT_EQ(runtime->fixedStepCount(), 50u);
    // Each of these frames holds 12.5 steps, and the two together make 25.
    runtime->RunFor(0.5, 0.25f);
    EXPECT_EQ(runtime->fixedStepCount(), 75u);
    EXPECT_NEAR(body->position().x, 1.5, 1e-4);

    runtime->timeScale = 0;  // paused game time: no steps
    for (int i = 0; i < 10; ++i) runtime->Frame(0.1f);
    EXPECT_EQ(runtime->fixedStepCount(), 75u);
}

TEST_F(PhysicsTest, ForceMassAndTurning) {
    const float dt = runtime->fixedDeltaTime;
    Object* o = runtime->CreateObject("Spinner");
    auto* body = o->AddComponent<Rigidbody>();
    body->gravityScale = 0;
    body->mass = 4;
    body->angularDrag = 0;
    body->angularVelocity = {0, 0, 1.5f};  // about the depth axis: the plane angle turns
    body->AddForce({8, 0, 0});             // one step: dv = F / m * dt
    Steps(10);
    // The force acts in the first step only: 8 / 4 * dt adds 0.04 at a dt of 0.02. The speed then
    // stays, so ten steps move the body by 10 * 0.04 * 0.02 = 0.008.
    EXPECT_NEAR(body->velocity.x, 2 * dt, 1e-6);
    EXPECT_NEAR(body->position().x, 10 * 2 * dt * dt, 1e-4);
    // This body turns in radians per second while the transform holds degrees: 1.5 * 0.2 seconds
    // is 0.3 radians, about 17.19 degrees.
    EXPECT_NEAR(o->rect()->rotation, 1.5 * 10 * dt * 57.29578, 1e-2);

    body->constraints = RigidbodyConstraints::FreezeRotationZ;
    const float angle = o->rect()->rotation;
    Steps(5);
    EXPECT_NEAR(o->rect()->rotation, angle, 1e-4);

    auto* flat = runtime->CreateObject("Flat")->AddComponent<Rigidbody2D>();
    flat->gravityScale = 0;
    flat->angularDrag = 0;
    flat->angularVelocity = 90;
    Steps(25);
    // The flat body's angular velocity is already in degrees, so 90 over 25 steps of 0.02 seconds
    // gives 45 with no conversion.
    EXPECT_NEAR(flat->rotation(), 90 * 25 * dt, 1e-3);
}

TEST_F(PhysicsTest, FixedUpdateRunsBeforeTheBodiesMove) {
    struct Pusher : Component {
        Rigidbody2D* body = nullptr;
        std::vector<float> seen;
        void FixedUpdate() override {
            seen.push_back(body->position().x);
            body->velocity = {10, 0};
        }
    };
    Object* o = runtime->CreateObject("Pushed");
    auto* body = o->AddComponent<Rigidbody2D>();
    body->gravityScale = 0;
    auto* pusher = o->AddComponent<Pusher>();
    pusher->body = body;
    // The frame is as long as the step, so each frame makes one step and the count of calls is
    // predictable.
    Steps(3, 0.02f);
    // FixedUpdate begins after Start, which comes after the first frame's step; each later step sees the
    // body where the previous one left it and moves it by 10 * dt at once.
    ASSERT_EQ(pusher->seen.size(), 2u);
    // Step 1 leaves the body at 0 with no speed. Step 2 sees 0, sets the speed to 10 and moves to
    // 0.2; step 3 sees 0.2 and moves to 0.4.
    EXPECT_NEAR(pusher->seen[0], 0, 1e-6);
    EXPECT_NEAR(pusher->seen[1], 0.2f, 1e-5);
    EXPECT_NEAR(body->position().x, 0.4f, 1e-5);
}

TEST(QuaternionTest, EulerAnglesReadBack) {
    // The angles must come back with their sign: -170 is expected as -170, not as the equal turn
    // of 190.
    const Vector3 angles[] = {{0, 0, 30}, {10, 20, 30}, {-45, 80, -170}, {0, 0, 0}};
    for (const Vector3& a : angles) {
        const Vector3 back = Quaternion::Euler(a.x, a.y, a.z).EulerAngles();
        EXPECT_NEAR(back.x, a.x, 1e-3);
        EXPECT_NEAR(back.y, a.y, 1e-3);
        EXPECT_NEAR(back.z, a.z, 1e-3);
    }
    EXPECT_NEAR(Angle(Quaternion::Euler(0, 0, 10), Quaternion::Euler(0, 0, 15)), 5, 1e-3);
}

}  // namespace
