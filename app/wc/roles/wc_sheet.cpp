/*
 * Shows approval sheets through one installed presenter, one at a time in the order they were
 * requested. It also renders sheet data as JSON indented by two spaces. Top-level pairs keep their
 * list order, while nested objects follow `QJsonObject`'s own key order, which is sorted.
 * `wcShowData` takes a turn from the shared queue, encodes the data, hands the request to the
 * presenter, and passes the turn on when it finishes. The common-data helpers pick accounts,
 * chains, methods and expiry out of a session or proposal record for display.
 */
#include "app/wc/roles/wc_sheet.h"

#include "app/wc/core/wc_promise.h"
#include "app/wc/roles/wc_namespaces.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <deque>

namespace {
std::shared_ptr<WcSheetPresenter>& presenter() {
    static std::shared_ptr<WcSheetPresenter> p;
    return p;
}

void indent(QString& out, int level) {
    out += QString(level * 2, QLatin1Char(' '));
}

void write(QString& out, const QJsonValue& v, int level) {
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.isEmpty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += QStringLiteral("{\n");
        int i = 0;
        for (auto it = o.begin(); it != o.end(); ++it, ++i) {
            indent(out, level + 1);
            // Keys are quoted and escaped by serialising a one-element array and stripping the
            // brackets: key ab becomes ["ab"], then "ab".
            out += QString::fromUtf8(QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact))
                       .mid(1)
                       .chopped(1);
            out += QStringLiteral(": ");
            write(out, it.value(), level + 1);
            // Only the last entry omits the trailing comma, which keeps the output valid JSON.
            out += i + 1 < o.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        indent(out, level);
        out += QLatin1Char('}');
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (int i = 0; i < a.size(); ++i) {
            indent(out, level + 1);
            write(out, a[i], level + 1);
            out += i + 1 < a.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        indent(out, level);
        out += QLatin1Char(']');
    } else {
        // Scalars use the same array trick, so strings get JSON escaping and numbers, bools and
        // null their JSON spelling.
        out +=
            QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }
}
} // namespace

WcSheetPresenter* WcSheetPresenter::current() {
    return presenter().get();
}
void WcSheetPresenter::install(std::shared_ptr<WcSheetPresenter> p) {
    presenter() = std::move(p);
}

QString wcEncodeData(const WcSheetData& data) {
    // No keys yields "", not "{}", which the sheet treats as no data.
    if (data.isEmpty())
        return {};
    QString out = QStringLiteral("{\n");
    for (int i = 0; i < data.size(); ++i) {
        indent(out, 1);
        write(out, QJsonValue(data[i].first), 1);
        out += QStringLiteral(": ");
        write(out, data[i].second, 1);
        out += i + 1 < data.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    out += QLatin1Char('}');
    return out;
}

namespace {
// Sheets are shown one at a time, in the order they were asked for: a request that arrives while
// another waits for the user waits its turn instead of taking the other's place.
struct SheetQueue {
    // Stays true from the moment a sheet takes its turn until `passTurn` finds nobody waiting.
    bool showing = false;
    std::deque<WcPromise<bool>> waiting;
};
SheetQueue& sheetQueue() {
    static SheetQueue q;
    return q;
}
// Hands the turn to the next waiting sheet, or frees it.
void passTurn() {
    SheetQueue& q = sheetQueue();
    if (q.waiting.empty()) {
        q.showing = false;
        return;
    }
    // The turn is handed straight to the next waiter and `showing` is left true. A request
    // arriving in between therefore queues behind it instead of jumping ahead.
    WcPromise<bool> next = q.waiting.front();
    q.waiting.pop_front();
    next.resolve(true);
}
struct TurnGuard {
    // The destructor runs whether `show` returns or throws, so a failing sheet still releases its
    // turn.
    ~TurnGuard() { passTurn(); }
};
} // namespace

QCoro::Task<WcStepResult> wcShowData(WcSheetData data, QString title, QJsonObject meta, WcStep onApprove,
                                     WcStep onReject, QString tag) {
    // Checked before queueing, so a missing presenter fails at once instead of after waiting.
    if (!WcSheetPresenter::current())
        throw WcError(QStringLiteral("walletconnect: the approval sheet is not installed"));
    SheetQueue& q = sheetQueue();
    if (q.showing) {
        WcPromise<bool> turn;
        q.waiting.push_back(turn);
        co_await turn;
    }
    q.showing = true;
    const TurnGuard guard;
    // The presenter is read again because it may have been replaced or removed while this call
    // waited.
    WcSheetPresenter* p = WcSheetPresenter::current();
    if (!p)
        throw WcError(QStringLiteral("walletconnect: the approval sheet is not installed"));
    // The data is encoded only once the turn is taken.
    WcSheetRequest request{std::move(title),     std::move(meta),     wcEncodeData(data),
                           std::move(onApprove), std::move(onReject), std::move(tag)};
    WcStepResult result = co_await p->show(std::move(request));
    co_return result;
}

QString wcFormatExpiry(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

WcSheetData wcCommonDataBySession(const std::optional<QJsonObject>& session) {
    // A missing session or key shows as null on the sheet.
    QJsonValue accounts = QJsonValue::Null;
    QJsonValue chains = QJsonValue::Null;
    qint64 expiry = 0;
    if (session) {
        const QJsonObject ns = session->value(QStringLiteral("namespaces"))
                                   .toObject()
                                   .value(QStringLiteral("cosmos"))
                                   .toObject();
        if (ns.contains(QStringLiteral("accounts")))
            accounts = ns.value(QStringLiteral("accounts"));
        const QJsonObject required = WcNamespaces::cosmosOf(*session, QStringLiteral("requiredNamespaces"),
                                                            QStringLiteral("optionalNamespaces"));
        if (required.contains(QStringLiteral("chains")))
            chains = required.value(QStringLiteral("chains"));
        // A missing expiry reads as 0 and is shown as the epoch in local time.
        expiry = qint64(session->value(QStringLiteral("expiry")).toDouble());
    }
    return {{QStringLiteral("accounts"), accounts},
            {QStringLiteral("chains"), chains},
            {QStringLiteral("expiry time"), wcFormatExpiry(expiry)}};
}

WcSheetData wcCommonDataByProposalEvent(const QJsonObject& proposalParams) {
    const QJsonObject ns = WcNamespaces::cosmosOf(proposalParams, QStringLiteral("requiredNamespaces"),
                                                  QStringLiteral("optionalNamespaces"));
    const qint64 expiry = qint64(proposalParams.value(QStringLiteral("expiryTimestamp")).toDouble());
    // `QJsonValue()` is null, so an absent chains or methods entry shows as null.
    return {{QStringLiteral("chains"),
             ns.contains(QStringLiteral("chains")) ? ns.value(QStringLiteral("chains")) : QJsonValue()},
            {QStringLiteral("methods"),
             ns.contains(QStringLiteral("methods")) ? ns.value(QStringLiteral("methods")) : QJsonValue()},
            {QStringLiteral("expiry time"), wcFormatExpiry(expiry)}};
}
