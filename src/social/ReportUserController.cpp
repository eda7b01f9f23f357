/*
 * Keeps one reason toggle chosen and sends the matching text as a report. A toggle's change stores
 * its object name in objectName, and UnCheckAll brings the other toggles and the detail box in
 * line with it. FetchReportBtn ties the send button to one player, and SendReport reads the reason
 * through Description when pressed.
 */
#include "social/ReportUserController.h"

#include "api/ApiRequests/UserApiRequests.h"
#include "engine/Ui.h"
#include "social/SocialCards.h"
#include "ui/Feedback.h"
#include "ui/FeedbackEnums.h"

namespace Brenvo::Controllers {

ReportUserController* ReportUserController::Instance = nullptr;

namespace {

std::string Trimmed(std::string_view text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

void ReportUserController::Awake() { Instance = this; }

void ReportUserController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void ReportUserController::ValueChange(Engine::Object* go) {
    // Calls raised by UnCheckAll's own switching stop here; otherwise a toggle being turned off
    // would become the chosen reason.
    if (syncing_ || !go) return;
    objectName = go->name();
    UnCheckAll();
}

void ReportUserController::UnCheckAll() {
    // Switching toggles raises their handlers again; those calls change nothing.
    syncing_ = true;
    // Hidden first for every reason, then shown again below if the choice is "More".
    if (moreDetail) Social::SetShown(moreDetail->gameObject(), false);
    for (Engine::Toggle* t : toggles)
        if (t) t->SetIsOn(t->gameObject()->name() == objectName);
    if (moreDetail && objectName == "More") Social::SetShown(moreDetail->gameObject(), true);
    syncing_ = false;
}

void ReportUserController::FetchReportBtn(int64_t id) {
    if (!reportSendBtn) return;
    // Drops the handler of an earlier player, so one press sends one report, about the latest id.
    reportSendBtn->onClick.RemoveAllListeners();
    reportSendBtn->onClick.AddListener(
        [this, id] { Engine::Spawn(*this, SendReport(id), "ReportUserController.SendReport"); });
}

std::string ReportUserController::Description() const {
    // These names must match the toggles' object names in the scene; a name not listed gives an
    // empty text.
    if (objectName == "Racist") return "نژاد پرستی";
    if (objectName == "BadBehaviour") return "گزارش استفاده از الفاظ رکیک";
    if (objectName == "Religious") return "توهین به مقدسات";
    if (objectName == "More") return moreDetail ? Trimmed(moreDetail->text()) : "";
    return "";
}

Engine::Task<void> ReportUserController::SendReport(int64_t id) {
    // The reason is read before the wait, so a later change of toggle does not alter this report.
    const bool sent = co_await ApiRequests::UserApiRequests::ReportPlayer(id, Description());
    // A report the service did not take leaves the page open, to be sent again.
    if (!sent) {
        Feedback::Notify(RetryNotice, 3, Enums::NotifColor::Error);
        co_return;
    }
    Social::SetShown(ReportPanel, false);
    Feedback::Notify(SentNotice, 3, Enums::NotifColor::Success);
}

}  // namespace Brenvo::Controllers
