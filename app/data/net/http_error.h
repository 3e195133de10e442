#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stdexcept>

// A failed HTTP exchange. `what()` is a readable text for the screen; it names the host and the
// kind of failure and never carries a header value or a request body.
class HttpError : public std::runtime_error {
public:
    enum class Kind {
        InvalidRequest,    // refused before sending (a path part that would change the path)
        ConnectionRefused, // nothing listens on the port
        ConnectTimeout,    // no connection within the connect time-out
        ReceiveTimeout,    // no answer data within the receive time-out
        BadStatus,         // an HTTP status outside 200-299
        BadBody,           // an empty answer, or one that is not the expected JSON
        Network,           // any other transport failure (host not found, TLS, reset, ...)
        Cancelled,
        TooLarge,         // the answer body passed the client's limit
        Truncated,        // the connection failed after the status line, before the whole body
        DeadlineExceeded, // the whole exchange took longer than the client's request deadline
        UntrustedPeer,    // the local listener is another user's, or its owner is unknown: nothing sent
    };

    HttpError(Kind kind, const QString& message, QUrl url = {}, int status = 0, QByteArray body = {});

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromStdString(what()); }
    // Request address without user info, query or fragment.
    const QUrl& url() const { return m_url; }
    // The HTTP status when the server answered, else 0.
    int status() const { return m_status; }
    // The answer body of a failed status (may hold the server's envelope).
    const QByteArray& body() const { return m_body; }

    // The error's cause as text; `ErrorInterceptor` fills it when the transport gave none, so every
    // error that reaches a caller has one.
    const QString& inner() const { return m_inner; }
    void setInner(const QString& inner) { m_inner = inner; }

    static const char* kindName(Kind kind);

private:
    Kind m_kind;
    QUrl m_url;
    int m_status;
    QByteArray m_body;
    QString m_inner;
};
