#pragma once

#include "app/core/keys/encoding.h"
#include "app/core/keys/encrypted_text.h"
#include "app/core/keys/signatures.h"
#include "app/core/keys/wallet.h"
#include "korvex/models/user_signed.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTcpSocket>
#include <QThread>

#include <functional>

// Helpers of the stand-in tests: keys that sign like the client does, a thread to run servers in
// (so blocking callers such as the engine library can reach them), and raw HTTP exchanges.
namespace StandinFixture {

inline Wallet walletOf(char fill) {
    return Wallet::fromPrivateKey(SecureBytes::fromByteArray(QByteArray(32, fill)));
}

inline QByteArray compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// {"<keyField>": public key, "payload": base64 of `message`, "sign": base64 of its signature}.
inline QJsonObject signedRequest(const Wallet& signer, const QByteArray& message,
                                 const char* keyField = "userkey") {
    return QJsonObject{{QLatin1String(keyField), signer.publicKeyHex()},
                       {QStringLiteral("payload"), Encoding::toBase64(message)},
                       {QStringLiteral("sign"), Encoding::toBase64(signer.sign(message))}};
}

// The registration payload a main device signs for a device: name and address sealed under the
// master key.
inline UserSigned userSigned(const Wallet& user, const QString& masterKey, const QString& name,
                             const QString& ip) {
    UserSignPayload p;
    p.name = name;
    p.ipaddress = ip;
    p.address = user.address();
    return Identity::userSignSync(p, masterKey, user);
}

// The engine's start parameters as the client sends them.
inline QJsonObject engineInfo(int port, const Wallet& user, const Wallet& device, const QString& authKey,
                              const QString& centerBase, const QString& masterKey) {
    return QJsonObject{{"port", port},
                       {"userkey", user.publicKeyHex()},
                       {"device_privkey", device.privateKeyHex()},
                       {"auth_key", authKey},
                       {"base_url", centerBase},
                       {"net_mode", "devnet"},
                       {"qiv", ""},
                       {"resolver_address", ""},
                       {"master_key", masterKey},
                       {"deny", QJsonArray()},
                       {"log_file", QJsonValue::Null}};
}

// Runs code on a thread of its own with its own event loop; `call` waits until it has run.
class ServiceThread {
public:
    ServiceThread() {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~ServiceThread() {
        m_thread.quit();
        m_thread.wait();
    }
    void call(const std::function<void()>& f) {
        QMetaObject::invokeMethod(&m_context, f, Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_context;
};

// Writes `bytes` to 127.0.0.1:`port` and reads until the server closes or `ms` pass.
inline QByteArray exchange(quint16 port, const QByteArray& bytes, int ms = 3000) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(ms))
        return {};
    s.write(bytes);
    s.waitForBytesWritten(ms);
    QByteArray reply;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(ms))
        reply += s.readAll();
    return reply + s.readAll();
}

inline QByteArray httpRequest(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                              const QByteArray& extraHeaders = {}) {
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

inline int statusOf(const QByteArray& reply) {
    return reply.left(reply.indexOf("\r\n")).split(' ').value(1).toInt();
}

inline QJsonObject bodyOf(const QByteArray& reply) {
    return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
}

} // namespace StandinFixture
