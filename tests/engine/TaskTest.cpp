/*
 * Runs coroutine tasks on a runtime whose virtual clock moves when a test calls RunFor or Frame,
 * so delays cost no real time. Work is started with Spawn, suspends on a delay, a frame or a
 * completion, and is picked up again while the test advances the runtime. The later tests destroy
 * a component while work is suspended and check who may still resume. They watch coroutine frames
 * through shared pointers passed as parameters: when the last copy is gone, the frame that held it
 * has been freed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "EngineFixture.h"
#include "engine/Dispatcher.h"
#include "engine/Task.h"

using namespace Engine;

namespace {

using TaskTest = EngineTest::EngineFixture;

// Delay counts in milliseconds while RunFor counts in seconds, so this result is ready after half
// a second of virtual time.
Task<int> AddLater(int a, int b) {
    co_await Delay(500);
    co_return a + b;
}

TEST_F(TaskTest, DelayResumesOnTheMainThreadAtTheRightVirtualTime) {
    const auto mainThread = std::this_thread::get_id();
    double resumedAt = -1;
    bool onMain = false;
    // The captures live in the lambda object, not in the coroutine frame. The named variable body
    // therefore has to outlive the suspended work; the other capturing lambdas here are kept in
    // variables for the same reason.
    auto body = [&]() -> Task<void> {
        co_await Delay(2500);
        resumedAt = runtime->time();
        onMain = std::this_thread::get_id() == mainThread;
    };
    Spawn(body());
    // Stops at 2.4 s, just short of the delay, where the marker must still be negative. The next
    // 0.2 s crosses 2.5 s.
    runtime->RunFor(2.4);
    EXPECT_LT(resumedAt, 0);
    runtime->RunFor(0.2);
    EXPECT_NEAR(resumedAt, 2.5, 1e-6);
    EXPECT_TRUE(onMain);
}

TEST_F(TaskTest, AwaitedTasksReturnValuesAndErrors) {
    int result = 0;
    std::string error;
    auto body = [&]() -> Task<void> {
        result = co_await AddLater(2, 3);
        try {
            // The error is thrown after a suspension, so it cannot reach the catch through an
            // ordinary call. The task has to store it and raise it again where it is awaited.
            co_await []() -> Task<void> {
                co_await NextFrame();
                throw std::runtime_error("boom");
            }();
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    Spawn(body());
    runtime->RunFor(1.0);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(error, "boom");
}

TEST_F(TaskTest, SpawnLogsWhatEscapes) {
    // This lambda is a temporary that is gone before the delay ends. That works because it
    // captures nothing; a capture would dangle when the coroutine resumes.
    Spawn(
        []() -> Task<void> {
            co_await Delay(10);
            throw std::runtime_error("lost connection");
        }(),
        "Loader");
    runtime->RunFor(0.1);
    EXPECT_TRUE(log.Contains("[Loader] lost connection"));
}

TEST_F(TaskTest, CompletionFromAnotherThreadResumesOnTheMainThread) {
    Completion<std::string> reply;
    const auto mainThread = std::this_thread::get_id();
    std::string got;
    bool onMain = false;
    auto body = [&]() -> Task<void> {
        got = co_await reply;
        onMain = std::this_thread::get_id() == mainThread;
    };
    Spawn(body());
    // The worker completes its own copy of the completion, and the coroutine waiting on the
    // original gets the value, so copies share one state. The lambda is mutable because Complete
    // changes the captured copy.
    std::thread worker([reply]() mutable { reply.Complete("pong"); });
    // Joining first means the reply has certainly been given when the next line checks that
    // nothing has resumed yet.
    worker.join();
    EXPECT_TRUE(got.empty()) << "nothing resumes before the queue drains";
    runtime->Frame(0.01f);
    EXPECT_EQ(got, "pong");
    EXPECT_TRUE(onMain);
}

TEST_F(TaskTest, StepsPostedFromOtherThreadsRunInPostingOrder) {
    std::vector<int> order;
    std::vector<std::thread> threads;
    std::mutex m;
    int next = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // The lock covers taking the number and posting it together. If it covered the
                // number alone, one thread could take 7 and post it after another had posted 8,
                // and the order checked below would not hold.
                std::lock_guard lock(m);
                const int n = next++;
                // The posted steps run on the main thread during Frame, after the workers are
                // joined, so the vector needs no lock. n is captured by value because the step
                // runs long after this pass of the loop.
                Dispatcher::Main().Post([&order, n] { order.push_back(n); });
            }
        });
    }
    for (auto& t : threads) t.join();
    runtime->Frame(0.01f);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(TaskTest, ManyFinishedAwaitsDoNotOverflowTheStack) {
    auto ready = []() -> Task<int> { co_return 1; };
    int sum = 0;
    auto body = [&]() -> Task<void> {
        // Each awaited task finishes without suspending. If every such await left a call on the
        // stack, 200000 of them would exhaust it. No frame is run here, so Spawn itself must carry
        // the loop to its end.
        for (int i = 0; i < 200000; ++i) sum += co_await ready();
    };
    Spawn(body());
    EXPECT_EQ(sum, 200000);
}

TEST_F(TaskTest, ATaskStartedEarlyCanBeAwaitedLater) {
    Task<int> early = AddLater(20, 22);
    // Starting runs the task up to its delay, and false reports that it has not finished. Its
    // result of 42 must still reach the coroutine that awaits it afterwards.
    EXPECT_FALSE(early.StartEagerly());
    int got = 0;
    auto body = [&]() -> Task<void> { got = co_await std::move(early); };
    Spawn(body());
    runtime->RunFor(1.0);
    EXPECT_EQ(got, 42);
}

TEST_F(TaskTest, RepeatingCallsRunOnTheGameClock) {
    Object* o = runtime->CreateObject("Ticker");
    struct Plain : Component {};
    auto* c = o->AddComponent<Plain>();
    int ticks = 0;
    // The first call comes after one second and the rest one second apart, so 3.5 s gives calls at
    // 1, 2 and 3. Ending between two calls keeps the count clear of rounding.
    c->InvokeRepeating(1.0f, 1.0f, [&] { ++ticks; });
    runtime->RunFor(3.5);
    EXPECT_EQ(ticks, 3);
    c->CancelInvoke();
    runtime->RunFor(3.0);
    EXPECT_EQ(ticks, 3);
}

// Owned work: a component whose network reply or delay arrives after it is gone.
struct Counter : Component {
    int resumed = 0;
    // The pointer parameter is stored in the coroutine frame and serves as a probe for its
    // lifetime. The body uses the component after each delay, so it must not resume once the
    // component is destroyed.
    Task<void> WaitTwice(std::shared_ptr<int> frameAlive) {
        co_await Delay(500);
        ++resumed;
        co_await Delay(500);
        ++resumed;  // only ever reached while this component lives
        (void)frameAlive;
    }
    // `seen` lives outside the component, so a resumption is observed even after the component is gone.
    Task<void> AwaitReply(Completion<int> reply, std::shared_ptr<int> seen) {
        const int value = co_await reply;
        *seen += value;
        resumed += value;
    }
};

TEST_F(TaskTest, OwnedWorkStopsResumingOnceItsOwnerIsDestroyedAndItsFramesAreFreed) {
    Object* o = runtime->CreateObject("Owner");
    auto* counter = o->AddComponent<Counter>();
    auto frame = std::make_shared<int>(0);
    std::weak_ptr<int> frameProbe = frame;
    // Passing the component first ties the work to its life. The pointer is moved in, which leaves
    // the frame as its sole owner, so the weak probe expires exactly when the frame is freed.
    Spawn(*counter, counter->WaitTwice(std::move(frame)), "Counter");
    // At 0.6 s the first delay has passed and the second, due at 1.0 s, is pending, so the owner
    // is destroyed in the middle of the work.
    runtime->RunFor(0.6);
    ASSERT_EQ(counter->resumed, 1);
    runtime->Destroy(o);
    runtime->RunFor(1.0);  // the second delay falls due after the owner is gone: nothing runs
    EXPECT_TRUE(frameProbe.expired()) << "the suspended frame was freed, not leaked";
    EXPECT_FALSE(log.Contains("Counter"));
}

TEST_F(TaskTest, AReplyFromAnotherThreadAfterTheOwnerIsGoneResumesNothing) {
    // While the owner lives, a reply from another thread resumes the work on the next frame.
    Object* kept = runtime->CreateObject("Kept");
    auto* alive = kept->AddComponent<Counter>();
    auto seenAlive = std::make_shared<int>(0);
    Completion<int> first;
    Spawn(*alive, alive->AwaitReply(first, seenAlive));
    std::thread([first]() mutable { first.Complete(3); }).join();
    runtime->RunFor(0.1);
    EXPECT_EQ(*seenAlive, 3);
    EXPECT_EQ(alive->resumed, 3);

    Object* o = runtime->CreateObject("Owner");
    auto* counter = o->AddComponent<Counter>();
    auto seen = std::make_shared<int>(0);
    Completion<int> reply;
    Spawn(*counter, counter->AwaitReply(reply, seen), "Counter");
    runtime->Destroy(o);
    // A frame runs between the destruction and the reply, so that the owner is gone by the time
    // the other thread answers.
    runtime->Frame(0.01f);
    std::thread worker([reply]() mutable { reply.Complete(5); });
    worker.join();
    runtime->RunFor(0.1);  // would write into the freed component if it resumed
    EXPECT_EQ(*seen, 0) << "the work did not resume";
    // The coroutine held a copy of the pointer as its parameter. A count of one leaves just the
    // test's own.
    EXPECT_EQ(seen.use_count(), 1) << "its suspended frame was freed";
    EXPECT_FALSE(log.Contains("Counter"));
}

// A component's coroutine awaited by work that is not its own: Owned binds it to the component.
struct Service : Component {
    int calls = 0;
    Task<int> Answer(std::shared_ptr<int> frameAlive) {
        // The last argument is the answer an awaiter receives if this component is destroyed
        // before AnswerStep ends. Without it a caller would wait for a result that cannot come.
        return Owned(*this, AnswerStep(std::move(frameAlive)), -1);
    }
    Task<int> AnswerStep(std::shared_ptr<int> frameAlive) {
        co_await Delay(500);
        ++calls;  // only ever reached while this component lives
        (void)frameAlive;
        co_return 7;
    }
};

TEST_F(TaskTest, OwnedWorkAwaitedByOthersAnswersWhileItsOwnerLivesAndStandsInOnceItIsGone) {
    struct Case {
        const char* name;
        bool destroyService;
        int answer;
    };
    for (const Case& c : {Case{"owner lives", false, 7}, Case{"owner destroyed", true, -1}}) {
        SCOPED_TRACE(c.name);
        Object* o = runtime->CreateObject("Service");
        auto* service = o->AddComponent<Service>();
        auto frame = std::make_shared<int>(0);
        std::weak_ptr<int> frameProbe = frame;
        std::optional<int> answer;
        auto caller = [](Service* s, std::shared_ptr<int> keep, std::optional<int>& out) -> Task<void> {
            out = co_await s->Answer(std::move(keep));
        };
        Spawn(caller(service, std::move(frame), answer), "Caller");
        // After 0.1 s the service is still inside its 500 ms delay, so in the second case it is
        // destroyed with the caller waiting on it.
        runtime->RunFor(0.1);
        if (c.destroyService) runtime->Destroy(o);
        runtime->RunFor(1.0);
        ASSERT_TRUE(answer.has_value()) << "the awaiter went on";
        EXPECT_EQ(*answer, c.answer);
        // In the other case the pointer refers to a destroyed component and must not be read.
        if (!c.destroyService) {
            EXPECT_EQ(service->calls, 1);
        }
        EXPECT_TRUE(frameProbe.expired());
        EXPECT_FALSE(log.Contains("Caller"));
    }
}

TEST_F(TaskTest, OwnedWorkGoesOnWhenOnlyItsAwaitersOwnerIsGone) {
    Object* s = runtime->CreateObject("Service");
    auto* service = s->AddComponent<Service>();
    Object* o = runtime->CreateObject("Owner");
    auto* counter = o->AddComponent<Counter>();
    auto caller = [](Service* svc, Counter* self) -> Task<void> {
        // Two owners meet here: the caller belongs to the counter and the awaited answer to the
        // service. Destroying the counter's object must stop the first and leave the second
        // running.
        self->resumed = co_await svc->Answer(nullptr);
    };
    Spawn(*counter, caller(service, counter), "Caller");
    runtime->RunFor(0.1);
    runtime->Destroy(o);
    runtime->RunFor(1.0);  // the caller is dropped with its owner; the service's own work still ends
    EXPECT_EQ(service->calls, 1);
    EXPECT_FALSE(log.Contains("Caller"));
}

TEST_F(TaskTest, UnownedWorkEndsThoughItsAwaitersOwnerIsGoneAndTheAwaiterStaysStopped) {
    Object* o = runtime->CreateObject("Owner");
    auto* counter = o->AddComponent<Counter>();
    auto steps = std::make_shared<int>(0);
    // The purchase gets its counter by value, so it depends on nothing in the component that
    // started it and can run on after that component is gone.
    auto purchase = [](std::shared_ptr<int> steps) -> Task<int> {
        co_await Delay(300);
        ++*steps;
        co_await Delay(300);
        ++*steps;  // the second half runs although the shelf that asked is gone
        co_return 2;
    };
    auto shelf = [](Counter* self, Task<int> bought) -> Task<void> {
        // The await belongs to the shelf, but Unowned lets the purchase outlive it. At 0.4 s one
        // step is done and the other is due at 0.6 s, after the shelf's owner is destroyed.
        self->resumed = co_await Unowned(std::move(bought), -1);
    };
    Spawn(*counter, shelf(counter, purchase(steps)), "Shelf");
    runtime->RunFor(0.4);
    runtime->Destroy(o);
    runtime->RunFor(1.0);  // the shelf would write into the freed component if it resumed
    EXPECT_EQ(*steps, 2);
    EXPECT_EQ(steps.use_count(), 1) << "the purchase's frame was freed when it ended";
    EXPECT_FALSE(log.Contains("Shelf"));
}

TEST_F(TaskTest, AComponentsWorkStopsWhenItIsDestroyedEvenWhileItsObjectIsStillHeld) {
    Object* o = runtime->CreateObject("Owner");
    auto* counter = o->AddComponent<Counter>();
    // This reference keeps the object in memory past Destroy. Work must therefore stop by the
    // component's life token, not by the object being freed. It has to stay in scope until the
    // last check, which still reads the counter.
    std::shared_ptr<Object> held = o->shared_from_this();
    const std::weak_ptr<void> token = counter->lifeToken();
    Spawn(*counter, counter->WaitTwice(nullptr), "Counter");
    runtime->RunFor(0.6);
    ASSERT_EQ(counter->resumed, 1);
    runtime->Destroy(o);
    runtime->Frame(0.01f);
    EXPECT_TRUE(token.expired());
    runtime->RunFor(1.0);
    EXPECT_EQ(counter->resumed, 1) << "a destroyed component resumes nothing, whoever holds its object";
}

TEST_F(TaskTest, WorkWithoutAnOwnerGoesOnAndShutdownFreesWhatStillWaits) {
    int steps = 0;
    auto frame = std::make_shared<int>(0);
    std::weak_ptr<int> frameProbe = frame;
    auto forever = [](int& steps, std::shared_ptr<int> keep) -> Task<void> {
        for (;;) {
            co_await Delay(100);
            ++steps;
            (void)keep;
        }
    };
    Spawn(forever(steps, std::move(frame)));
    // Steps fall at 0.1 to 0.5 s, which makes five, and the end lies halfway to the sixth.
    runtime->RunFor(0.55);
    EXPECT_EQ(steps, 5);
    // The loop has no end of its own, so its frame is still suspended here. The runtime is shut
    // down inside the test so that the probe can be checked afterwards.
    runtime.reset();
    EXPECT_TRUE(frameProbe.expired()) << "the runtime's shutdown freed the suspended frame";
}

}  // namespace
