#pragma once
// The report page opened from a private chat: the player picks a reason (or writes one under "More")
// and the report about the other player goes to the web service.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class InputField;
class Toggle;
}  // namespace Engine

namespace Brenvo::Controllers {

enum class ReportUserReason : int { Racist = 0, Religious = 1, BadBehaviour = 2, More = 3 };

class ReportUserController : public Engine::Component {
public:
    static ReportUserController* Instance;

    static constexpr const char* SentNotice = "گزارش شما ارسال شد";
    static constexpr const char* RetryNotice = "لطفا مجددا تلاش کنید";

    Engine::Button* reportSendBtn = nullptr;
    Engine::InputField* moreDetail = nullptr;
    std::vector<Engine::Toggle*> toggles;
    Engine::Object* ReportPanel = nullptr;
    std::string objectName;

    void Awake() override;
    void OnDestroy() override;

    // Every reason toggle calls this with its own object.
    void ValueChange(Engine::Object* go);
    void UnCheckAll();
    void FetchReportBtn(int64_t id);
    // The text sent for the chosen reason.
    std::string Description() const;
    Engine::Task<void> SendReport(int64_t id);

private:
    bool syncing_ = false;
};

}  // namespace Brenvo::Controllers
