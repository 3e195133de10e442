/*
 * Serves the faucet's single endpoint. `handle` checks path, method and bearer token before
 * parsing the body, validates denom and address, enforces a per-address cool-down kept in
 * `m_lastCredit` against `now()`, and only then asks the BankCreditor to credit the configured
 * amount.
 */
#include "faucet_server.h"

#include "app/core/keys/bech32.h"

#include <QDateTime>

#include <openssl/crypto.h>

namespace {
// Once the sizes agree, every byte is compared whatever the position of the first difference, so
// the time taken does not depend on how much of the token matched.
bool tokenMatches(const QByteArray& given, const QByteArray& expected) {
    return given.size() == expected.size() &&
           CRYPTO_memcmp(given.constData(), expected.constData(), size_t(given.size())) == 0;
}
} // namespace

qint64 FaucetServer::now() const {
    return m_settings.clock ? m_settings.clock() : QDateTime::currentMSecsSinceEpoch();
}

StandinAnswer FaucetServer::handle(const StandinRequest& request) {
    if (request.path != "/credit")
        return StandinHttp::answer(404, 404, QStringLiteral("not found"));
    if (request.method != "POST")
        return StandinHttp::answer(405, 405, QStringLiteral("method not allowed"));
    // The token is checked before the body is looked at.
    if (m_settings.token.isEmpty())
        return StandinHttp::answer(503, 503, QStringLiteral("the faucet has no token set"));
    // A missing header reads as empty and fails the "Bearer " prefix test. The seven bytes after
    // it are the prefix itself.
    const QByteArray authorization = request.header("authorization").value_or(QByteArray());
    if (!authorization.startsWith("Bearer ") ||
        !tokenMatches(authorization.mid(7), m_settings.token.toUtf8()))
        return StandinHttp::answer(401, 401, QStringLiteral("unauthorized"));

    QString error;
    const auto body = StandinHttp::objectBody(request, &error);
    if (!body)
        return StandinHttp::answer(400, 400, error);
    const QJsonValue denom = body->value(QLatin1String("denom"));
    const QJsonValue address = body->value(QLatin1String("address"));
    if (!denom.isString() || !address.isString())
        return StandinHttp::answer(400, 400, QStringLiteral("\"denom\" and \"address\" must be texts"));
    if (denom.toString() != m_settings.denom)
        return StandinHttp::refusal(400, QStringLiteral("the faucet gives only ") + m_settings.denom);
    // The address must decode as Bech32 with the human-readable prefix "tev".
    if (!Bech32::decodeAddress(QStringLiteral("tev"), address.toString()))
        return StandinHttp::refusal(400, QStringLiteral("not a wallet address"));
    if (!m_creditor)
        return StandinHttp::refusal(503, QStringLiteral("the faucet is not connected to the chain"));
    const qint64 t = now();
    const qint64 cooldownMs = m_settings.cooldownSeconds * 1000;
    // Expired entries are dropped first, so the map holds only addresses still cooling down. With
    // a cool-down of 0 every entry is dropped.
    m_lastCredit.removeIf([&](QHash<QString, qint64>::iterator it) { return t - it.value() >= cooldownMs; });
    if (const auto last = m_lastCredit.constFind(address.toString()); last != m_lastCredit.constEnd()) {
        // The remaining time is rounded up to whole minutes. With a 600 s cool-down and a credit
        // 100 000 ms ago, 500 000 ms remain and (500000 + 59999) / 60000 gives 9.
        const qint64 minutes = (cooldownMs - (t - *last) + 59999) / 60000;
        return StandinHttp::refusal(
            429, QStringLiteral("This address got tokens a short while ago; try again in %1 %2")
                     .arg(minutes)
                     .arg(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes")));
    }
    const QString refused = m_creditor->credit(address.toString(), m_settings.denom, m_settings.amount);
    if (!refused.isEmpty())
        return StandinHttp::refusal(502, QStringLiteral("the chain refused the credit: ") + refused);
    // The address is recorded only after the chain accepted the credit, so a refused credit can be
    // retried at once. A zero cool-down records nothing.
    if (cooldownMs > 0)
        m_lastCredit.insert(address.toString(), t);
    // The amount is sent as a decimal string, e.g. "10000000".
    return StandinHttp::success(QJsonObject{{QStringLiteral("denom"), m_settings.denom},
                                            {QStringLiteral("address"), address},
                                            {QStringLiteral("amount"), QString::number(m_settings.amount)}});
}
