/*
 * Test doubles for the vrek store. FakeQivDrive keeps the contract's key/value record in a list
 * and answers reads, paged key listings, writes and deletions from it, recording the arguments of
 * every call so tests can check what was asked. Writes go through put, which keeps each key once
 * and in insertion order. FakeCenter is an HTTP server on a loopback port that turns each request
 * into a Request, records it, and answers what the test's handler returns; call start and point
 * the client at the returned port.
 */
#pragma once

#include "app/core/vrek/vrek_store.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <functional>

// (QCoro moves from a named lvalue given to co_return, so the fakes answer copies of their fields.)

// The chain drive in memory: one record of ordered values, paged listings, and what was asked.
class FakeQivDrive : public QivDrive {
public:
    VrekUpdates record;                  // the contract's values, in insertion order
    bool refuseReads = false;            // queries answer none
    bool refuseWrites = false;           // transactions answer a non-zero code
    std::optional<qint64> totalOverride; // a listing total that lies (paging that never ends)
    // Per-call logs, one entry per call in call order, appended before the refusal flags are
    // checked, so refused calls are logged too.
    QList<std::optional<QString>> readNodes;
    QList<QStringList> readKeys;
    QList<QPair<int, int>> pages;
    QList<VrekUpdates> writes;
    QList<QStringList> deletions;

    QCoro::Task<std::optional<VrekValues>> getQivDatas(QStringList keys,
                                                       std::optional<QString> nodeHash) override {
        readKeys.append(keys);
        readNodes.append(nodeHash);
        std::optional<VrekValues> out;
        if (!refuseReads) {
            VrekValues v;
            // Results follow the order of the asked keys, not the record; a key asked twice
            // appears twice and an unknown key is left out. A refused read answers none, which
            // differs from a read that finds nothing (an empty list).
            for (const QString& k : keys)
                for (const auto& [rk, rv] : record)
                    if (rk == k)
                        v.append({rk, QJsonValue(rv)});
            out = v;
        }
        co_return out;
    }
    QCoro::Task<bool> setQivDatas(VrekUpdates values, WalletPtr) override {
        writes.append(values);
        if (!refuseWrites)
            for (const auto& kv : values)
                put(kv.first, kv.second);
        co_return !refuseWrites;
    }
    QCoro::Task<std::optional<VrekDataKeys>> getQivKeys(int page, int limit) override {
        pages.append({page, limit});
        std::optional<VrekDataKeys> out;
        if (!refuseReads) {
            VrekDataKeys k;
            k.total = totalOverride.value_or(record.size());
            // Pages are zero-based: page 1 with limit 2 over five keys yields indexes 2 and 3. A
            // page past the end yields no keys but still the full total.
            for (qsizetype i = qsizetype(page) * limit; i < record.size() && i < qsizetype(page + 1) * limit;
                 ++i)
                k.keys << record[i].first;
            out = k;
        }
        co_return out;
    }
    QCoro::Task<QivTxResult> deleteTextDatas(QStringList keys, WalletPtr) override {
        deletions.append(keys);
        QivTxResult r;
        // A refusal answers code 5 and leaves the record as it is; otherwise the result stays
        // default-constructed and each record entry for each key is removed.
        if (refuseWrites) {
            r.code = 5;
            r.rawLog = QStringLiteral("refused");
        } else {
            for (const QString& k : keys)
                record.removeIf([&](const auto& kv) { return kv.first == k; });
        }
        co_return r;
    }

    // An existing key keeps its position and only its value changes; a new key goes to the end, so
    // it is listed last.
    void put(const QString& key, const QString& value) {
        for (auto& kv : record)
            if (kv.first == key) {
                kv.second = value;
                return;
            }
        record.append({key, value});
    }
};

// A center server on a loopback port: every request goes to `handler`, which answers a status and a
// JSON body. Requests are recorded.
class FakeCenter : public QAbstractHttpServer {
public:
    struct Request {
        QString method;
        QString path;
        QJsonObject body;
        QByteArray userkeyHeader;
        bool hasUserkeyHeader = false;
    };
    struct Answer {
        int status = 200;
        QJsonObject body;
    };
    // When empty, each request gets HTTP 200 with an envelope of code 404 and msg "no handler".
    std::function<Answer(const Request&)> handler;
    QList<Request> requests;

    // Port 0 lets the system choose a free port; the bound port is returned.
    quint16 start() { return listen(QHostAddress::LocalHost, 0); }

    // An undefined data (the default) leaves the data key out, while an explicit null is inserted;
    // an empty msg is left out. envelope(0, 5) gives {"code":0,"data":5} with HTTP 200.
    static Answer envelope(int code, const QJsonValue& data = QJsonValue(), const QString& msg = {}) {
        QJsonObject o{{QStringLiteral("code"), code}};
        if (!msg.isEmpty())
            o.insert(QStringLiteral("msg"), msg);
        if (!data.isUndefined())
            o.insert(QStringLiteral("data"), data);
        return Answer{200, o};
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Request r;
        // Any method but POST is recorded as GET.
        r.method = request.method() == QHttpServerRequest::Method::Post ? QStringLiteral("POST")
                                                                        : QStringLiteral("GET");
        r.path = request.url().path();
        // A body that is not a JSON object is recorded as an empty object.
        r.body = QJsonDocument::fromJson(request.body()).object();
        // Names match without case; if userkey comes more than once the last value wins, and
        // hasUserkeyHeader tells a missing header from an empty one.
        for (const auto& [k, v] : request.headers())
            if (k.compare("userkey", Qt::CaseInsensitive) == 0) {
                r.hasUserkeyHeader = true;
                r.userkeyHeader = v;
            }
        requests.append(r);
        const Answer a = handler ? handler(r) : envelope(404, QJsonValue(), QStringLiteral("no handler"));
        makeResponder(request, socket)
            .write(QJsonDocument(a.body), QHttpServerResponder::StatusCode(a.status));
        // Returning true takes every request, so missingHandler is not reached from here.
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};
