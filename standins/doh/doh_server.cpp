/*
 * Answers DNS-over-HTTPS JSON queries from a fixed table that the constructor normalises once. A
 * request is checked for path, method, name and type in that order, and the first failure decides
 * the answer. A known name always gets Status 0. Only type A queries get an Answer list, so a
 * known name asked as AAAA answers Status 0 with no records.
 */
#include "doh_server.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {
constexpr int kTypeA = 1;
constexpr int kTypeAAAA = 28;
// The longest host name DNS allows in text form.
constexpr qsizetype kMaxName = 253;

// Status 1 is the DNS format-error code, used here for every malformed query.
StandinAnswer bad(const QString& msg) {
    return StandinHttp::json(400,
                             QJsonObject{{QStringLiteral("Status"), 1}, {QStringLiteral("Comment"), msg}});
}
} // namespace

DohServer::DohServer(QHash<QString, QStringList> records) {
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        m_records.insert(canonical(it.key()), it.value());
}

// " Relay.Local " becomes "relay.local.", so the table keys and the looked-up names agree whatever
// their case or trailing dot.
QString DohServer::canonical(const QString& name) {
    QString n = name.trimmed().toLower();
    if (!n.endsWith(QLatin1Char('.')))
        n.append(QLatin1Char('.'));
    return n;
}

StandinAnswer DohServer::handle(const StandinRequest& request) const {
    if (request.path != "/resolve")
        return StandinHttp::json(404, QJsonObject{{QStringLiteral("Comment"), QStringLiteral("not found")}});
    if (request.method != "GET")
        return StandinHttp::json(
            405, QJsonObject{{QStringLiteral("Comment"), QStringLiteral("method not allowed")}});
    const auto nameParam = request.queryValue(QStringLiteral("name"));
    if (!nameParam || nameParam->isEmpty() || nameParam->size() > kMaxName)
        return bad(QStringLiteral("a name is required"));
    // Only ASCII letters and digits, '.', '-' and '_' pass; any other character, including
    // non-ASCII letters, is refused.
    for (const QChar c : *nameParam) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-') &&
            c != QLatin1Char('_'))
            return bad(QStringLiteral("the name is not a host name"));
    }
    // A query without "type" asks for A records.
    int type = kTypeA;
    if (const auto t = request.queryValue(QStringLiteral("type"))) {
        const QString upper = t->toUpper();
        bool ok = false;
        // A numeric type such as "28" is accepted as it stands; "0" or "70000" is refused.
        const int number = t->toInt(&ok);
        if (upper == QLatin1String("A"))
            type = kTypeA;
        else if (upper == QLatin1String("AAAA"))
            type = kTypeAAAA;
        else if (ok && number >= 1 && number <= 65535)
            type = number;
        else
            return bad(QStringLiteral("the type is not a record type"));
    }
    // The Question echoes the canonical name, with its trailing dot, rather than the text the
    // client sent.
    const QString name = canonical(*nameParam);
    const auto it = m_records.constFind(name);
    QJsonObject reply{{QStringLiteral("Status"), it == m_records.constEnd() ? 3 : 0},
                      {QStringLiteral("TC"), false},
                      {QStringLiteral("RD"), true},
                      {QStringLiteral("RA"), true},
                      {QStringLiteral("AD"), false},
                      {QStringLiteral("CD"), false},
                      {QStringLiteral("Question"), QJsonArray{QJsonObject{{QStringLiteral("name"), name},
                                                                          {QStringLiteral("type"), type}}}}};
    // Every address in the table is returned as its own A record with a fixed TTL of 300 seconds.
    if (it != m_records.constEnd() && type == kTypeA) {
        QJsonArray answer;
        for (const QString& ip : *it)
            answer.append(QJsonObject{{QStringLiteral("name"), name},
                                      {QStringLiteral("type"), kTypeA},
                                      {QStringLiteral("TTL"), 300},
                                      {QStringLiteral("data"), ip}});
        reply.insert(QStringLiteral("Answer"), answer);
    }
    return StandinHttp::json(200, reply);
}
