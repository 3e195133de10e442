/*
 * Resolves the program's WalletConnect settings. Relay, project id, maker address and icon each
 * come from an installed override when that field is non-empty, otherwise from the configured
 * endpoints or from environment variables with local fallbacks. The user deadline is a separate
 * process-wide value. `relayOptions` and `metadata` assemble these values for clients and for the
 * metadata they announce.
 */
#include "app/wc/roles/wc_settings.h"

#include "app/base/config/endpoints.h"

#include <QJsonArray>

#include <optional>

namespace WcSettings {
namespace {
struct Overrides {
    QString relay;
    QString projectId;
    QString makerUrl;
    QString makerIcon;
};
// A disengaged optional means no overrides are installed; `clearOverrides` returns to that state.
std::optional<Overrides>& overrides() {
    static std::optional<Overrides> o;
    return o;
}
int& deadline() {
    static int ms = DefaultUserDeadlineMs;
    return ms;
}
// `qgetenv` gives an empty array both for an unset and for an empty variable, so both fall back.
QString env(const char* name, const char* fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : QString::fromUtf8(v);
}
} // namespace

QString defaultRelay() {
    // Each field falls back on its own: `setOverrides(relay, {})` replaces only the relay and
    // leaves the project id to the endpoints.
    if (overrides() && !overrides()->relay.isEmpty())
        return overrides()->relay;
    return Endpoints::current().relayUrl;
}

QString projectId() {
    if (overrides() && !overrides()->projectId.isEmpty())
        return overrides()->projectId;
    return Endpoints::current().walletConnectProjectId;
}

QString makerUrl() {
    if (overrides() && !overrides()->makerUrl.isEmpty())
        return overrides()->makerUrl;
    return env("PLOVERA_MAKER_URL", "http://127.0.0.1");
}

QString makerIcon() {
    if (overrides() && !overrides()->makerIcon.isEmpty())
        return overrides()->makerIcon;
    return env("PLOVERA_MAKER_ICON", "http://127.0.0.1/favicon.png");
}

int userDeadlineMs() {
    return deadline();
}

void setUserDeadlineMs(int ms) {
    // A zero or negative value restores the default: `setUserDeadlineMs(0)` stores 15000.
    deadline() = ms > 0 ? ms : DefaultUserDeadlineMs;
}

WcRelayOptions relayOptions(const QString& relayUrl) {
    WcRelayOptions o;
    o.relayUrl = relayUrl;
    o.projectId = projectId();
    // The deadline is read when the options are built, so a later change affects only clients made
    // afterwards.
    o.requestTimeoutMs = userDeadlineMs();
    o.handshakeTimeoutMs = userDeadlineMs();
    return o;
}

void setOverrides(QString relay, QString projectIdValue, QString makerUrlValue, QString makerIconValue) {
    overrides() = Overrides{std::move(relay), std::move(projectIdValue), std::move(makerUrlValue),
                            std::move(makerIconValue)};
}

void clearOverrides() {
    overrides().reset();
}

QJsonObject metadata(const QString& name, const QString& description) {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("description"), description},
            {QStringLiteral("url"), makerUrl()},
            {QStringLiteral("icons"), QJsonArray{makerIcon()}}};
}

QJsonObject walletMetadata() {
    return metadata(QStringLiteral("vrek(wallet)"),
                    QStringLiteral("A vrek wallet that can be requested to sign transactions"));
}

QJsonObject dappMetadata() {
    return metadata(QStringLiteral("vrek(dapp)"),
                    QStringLiteral("A vrek sub device that can request signed"));
}

} // namespace WcSettings
