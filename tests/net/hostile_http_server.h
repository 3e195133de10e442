#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A hostile HTTP server on 127.0.0.1: it answers every request with a fixed head and then a body
// under the test's control: an endless stream, a body cut short, or one byte at a time.
class HostileHttpServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Mode {
        Endless,  // writes body pieces for as long as the client reads them
        CutShort, // writes `cutBody` (less than the head declares), then closes the connection
        Manual,   // writes the head only; the test drips the body with `drip`
    };

    explicit HostileHttpServer(Mode mode, QObject* parent = nullptr) : QTcpServer(parent), m_mode(mode) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRequest(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

    // The head's extra header lines, e.g. "Content-Length: 100\r\n".
    QByteArray extraHead;
    QByteArray cutBody;
    // Body bytes written so far.
    qint64 written = 0;
    bool requested = false;

    // Writes `bytes` of body to the connection (Manual mode).
    void drip(const QByteArray& bytes) {
        if (!m_socket)
            return;
        m_socket->write(bytes);
        m_socket->flush();
        written += bytes.size();
    }

private:
    void onRequest(QTcpSocket* s) {
        s->readAll();
        if (requested)
            return;
        requested = true;
        m_socket = s;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extraHead + "\r\n");
        switch (m_mode) {
        case Mode::Endless:
            connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
                if (s->bytesToWrite() < kPiece)
                    writePiece(s);
            });
            writePiece(s);
            break;
        case Mode::CutShort:
            s->write(cutBody);
            written += cutBody.size();
            s->flush();
            s->disconnectFromHost();
            break;
        case Mode::Manual:
            s->flush();
            break;
        }
    }

    void writePiece(QTcpSocket* s) {
        static const QByteArray piece(kPiece, '[');
        s->write(piece);
        written += piece.size();
    }

    static constexpr qint64 kPiece = 64 * 1024;
    Mode m_mode;
    QPointer<QTcpSocket> m_socket;
};
