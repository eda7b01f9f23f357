#pragma once
// The loading screen: the start-up work as a queue of steps run one after another (privacy page,
// version and VPN checks, login check, first-run defaults, the word list, the other-device check and
// the realtime connection), with a progress bar and a status line. A step that finds the player may not
// go on stops the queue; otherwise the main menu opens.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class GameDataLoader : public Engine::Component {
public:
    using QueueTask = std::function<Engine::Task<void>()>;

    static inline GameDataLoader* Instance = nullptr;

    bool checkLogin = true;
    Engine::Image* progressBar = nullptr;
    Engine::Text* loadingStatusText = nullptr;

    const std::string& Status() const { return _status; }
    void Status(const std::string& value);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    Engine::Task<void> StartProcessQueue();
    void ProgressSomeTaskCompleted();
    void MakeDelay(float time);
    void LoadMainMenu();
    void IKnowIt();
    void UserAccountIsDisabled();
    void ClientAccountIsBan();
    void ClientIsntLogin();

    // The first-run defaults: key, value, stored encrypted.
    struct StoredDefault {
        const char* key;
        const char* value;
        bool encrypted;
    };
    static const std::vector<StoredDefault>& FirstRunDefaults();

    int AllTasks() const { return _allTasks; }
    int DoneTasks() const { return _doneTasks; }
    bool CanRun() const { return _canRun; }

    // The steps, in queue order (public so a test can run one on its own).
    Engine::Task<void> StepMainThreadDispatch();
    Engine::Task<void> StepPrivacyPage();
    Engine::Task<void> StepVersionCheck();
    Engine::Task<void> StepVpnCheck();
    Engine::Task<void> StepLoginCheck();
    Engine::Task<void> StepFirstRunDefaults();
    Engine::Task<void> StepWordList();
    Engine::Task<void> StepOtherDevice();
    Engine::Task<void> StepRealtimeConnection();

private:
    Engine::Task<void> Begin();
    void BuildQueue();

    std::deque<QueueTask> _queue;
    int _allTasks = 0;
    int _doneTasks = 0;
    bool _canRun = true;
    std::string _status;
    std::optional<Engine::Completion<bool>> _seenPv;
};

}  // namespace Brenvo::Controllers
