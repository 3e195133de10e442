#pragma once

#include "node_peer.h"
#include "relay_server.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <memory>

// The relay a WalletConnect suite runs through, chosen by PLOVERA_WC_RELAY: "qt" (the default) is
// our relay stand-in in this process, "node" the strict relay of js/ws_relay.mjs on node's `ws`
// package in a process of its own. Both listen on 127.0.0.1 with an ephemeral port.
class TestRelay {
public:
    enum class Kind { Qt, Node };

    static Kind fromEnvironment() { return qgetenv("PLOVERA_WC_RELAY") == "node" ? Kind::Node : Kind::Qt; }
    // What is missing to run the node relay ("" when nothing).
    static QString missing() {
        if (NodePeer::node().isEmpty())
            return QStringLiteral("node is not installed (scripts/setup.sh installs it)");
        if (!QFile::exists(NodePeer::peersDir() + QStringLiteral("/node_modules/ws/package.json")))
            return QStringLiteral("ws is not installed in tests/wc/js (scripts/setup.sh installs it)");
        return {};
    }

    struct Options {
        QString projectId;      // when set, the relay expects this project id
        int minTtlSeconds = 10; // the shortest TTL kept
    };

    explicit TestRelay(Kind kind = fromEnvironment()) : m_kind(kind) {}
    ~TestRelay() { stop(); }

    Kind kind() const { return m_kind; }
    QString name() const { return m_kind == Kind::Node ? QStringLiteral("node") : QStringLiteral("qt"); }
    // The Qt stand-in itself (its counters), none for the node relay.
    RelayServer* qtRelay() const { return m_qt.get(); }

    bool start() { return start(Options()); }
    bool start(const Options& options) {
        if (m_kind == Kind::Qt) {
            RelayServer::Options o;
            o.projectId = options.projectId;
            o.minTtlSeconds = options.minTtlSeconds;
            m_qt = std::make_unique<RelayServer>(o);
            if (!m_qt->listen(QHostAddress::LocalHost, 0))
                return false;
            m_port = m_qt->serverPort();
            return true;
        }
        m_node = std::make_unique<QProcess>();
        m_node->setWorkingDirectory(NodePeer::peersDir());
        QStringList args{QStringLiteral("ws_relay.mjs"),
                         QStringLiteral("--port"),
                         QStringLiteral("0"),
                         QStringLiteral("--host"),
                         QStringLiteral("127.0.0.1"),
                         QStringLiteral("--min-ttl"),
                         QString::number(options.minTtlSeconds)};
        if (!options.projectId.isEmpty())
            args << QStringLiteral("--project-id") << options.projectId;
        QObject::connect(m_node.get(), &QProcess::readyReadStandardError, m_node.get(),
                         [this] { m_log += m_node->readAllStandardError(); });
        m_node->start(NodePeer::node(), args);
        // Ready when it has printed "LISTENING <port>".
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && m_node->state() != QProcess::NotRunning && t.elapsed() < 30000) {
            m_node->waitForReadyRead(100);
            out += m_node->readAllStandardOutput();
        }
        if (!out.startsWith("LISTENING "))
            return false;
        m_port = quint16(out.mid(10).trimmed().toUInt());
        return m_port != 0;
    }

    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_port); }

    // Drops every client's socket at once; the relay stays and the clients reconnect.
    void dropClients() {
        if (m_qt)
            m_qt->dropAllClients();
        if (m_node)
            m_node->write("drop\n");
    }
    // The relay goes silent (it neither answers nor delivers) until `speak`.
    // Both answer once the relay has taken the change.
    bool mute() { return setSilent(true); }
    bool speak() { return setSilent(false); }
    // The relay goes away for good: its port refuses connections from now on.
    void stop() {
        if (m_qt)
            m_qt->close();
        if (m_node && m_node->state() != QProcess::NotRunning) {
            m_node->kill();
            m_node->waitForFinished(5000);
        }
    }

    // What the node relay wrote on stderr (every refusal with its reason); "" for the Qt stand-in.
    QString log() {
        if (m_node)
            m_log += m_node->readAllStandardError();
        return QString::fromUtf8(m_log);
    }

private:
    bool setSilent(bool silent) {
        if (m_qt) {
            m_qt->setSilent(silent);
            return true;
        }
        if (!m_node)
            return false;
        const QByteArray confirmation = silent ? "MUTED\n" : "UNMUTED\n";
        m_node->write(silent ? "mute\n" : "unmute\n");
        QElapsedTimer t;
        t.start();
        while (!m_out.contains(confirmation) && t.elapsed() < 10000) {
            m_node->waitForReadyRead(100);
            m_out += m_node->readAllStandardOutput();
        }
        const bool confirmed = m_out.contains(confirmation);
        m_out.clear();
        return confirmed;
    }

    Kind m_kind;
    std::unique_ptr<RelayServer> m_qt;
    std::unique_ptr<QProcess> m_node;
    quint16 m_port = 0;
    QByteArray m_log;
    QByteArray m_out; // the node relay's stdout after its first line
};
