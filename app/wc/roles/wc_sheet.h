#pragma once

#include "app/wc/core/wc_error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What a step of the approval sheet yields: nothing, a value (bool, map, ...), or an error value.
struct WcStepResult {
    enum class Kind { None, Value, Error };
    Kind kind = Kind::None;
    QJsonValue value;
    std::optional<WcError> error;

    static WcStepResult none() { return {}; }
    static WcStepResult of(QJsonValue v) { return {Kind::Value, std::move(v), std::nullopt}; }
    static WcStepResult failure(WcError e) { return {Kind::Error, {}, std::move(e)}; }
    bool isNone() const { return kind == Kind::None; }
    bool isError() const { return kind == Kind::Error; }
};

using WcStep = std::function<QCoro::Task<WcStepResult>()>;

// The data shown on the sheet: keys in their order, each with its value.
using WcSheetData = QList<QPair<QString, QJsonValue>>;

struct WcSheetRequest {
    QString title;
    QJsonObject meta; // {name, description, url, icons}; empty for none
    QString data;     // the data as JSON indented by two spaces, or ""
    WcStep onApprove; // may be empty
    WcStep onReject;  // empty: an information-only sheet
    QString tag;      // "" shares the one untagged place
};

// Where approval sheets are shown (the QML sheet host in the program, a scripted fake in tests).
class WcSheetPresenter {
public:
    virtual ~WcSheetPresenter() = default;
    // Shows the sheet and answers the result of the step its pressed button ran.
    virtual QCoro::Task<WcStepResult> show(WcSheetRequest request) = 0;

    // The installed presenter; without one `wcShowData` throws.
    static WcSheetPresenter* current();
    static void install(std::shared_ptr<WcSheetPresenter> presenter);
};

// The data as the sheet shows it: "" for no keys, else JSON with two-space indentation and the
// keys in the given order.
QString wcEncodeData(const WcSheetData& data);

// Shows an approval sheet and waits for the step its button ran.
QCoro::Task<WcStepResult> wcShowData(WcSheetData data, QString title, QJsonObject meta = {},
                                     WcStep onApprove = {}, WcStep onReject = {}, QString tag = {});

// "accounts" (the session's cosmos accounts), "chains" (its required cosmos chains), "expiry time".
WcSheetData wcCommonDataBySession(const std::optional<QJsonObject>& session);
// "chains", "methods" (the proposal's cosmos namespace), "expiry time".
WcSheetData wcCommonDataByProposalEvent(const QJsonObject& proposalParams);
// Seconds since the epoch as local time "yyyy-MM-dd HH:mm:ss".
QString wcFormatExpiry(qint64 seconds);
