/*
 * Builds the exception from a kind, a screen text and the failed exchange's details, and turns a
 * kind into the short name that cause texts use.
 */
#include "app/data/net/http_error.h"

// The address is stored with user info, query and fragment stripped, so a credential or query
// value cannot reach url() or a log built from it.
HttpError::HttpError(Kind kind, const QString& message, QUrl url, int status, QByteArray body)
    : std::runtime_error(message.toStdString()), m_kind(kind),
      m_url(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)), m_status(status),
      m_body(std::move(body)) {}

const char* HttpError::kindName(Kind kind) {
    switch (kind) {
    case Kind::InvalidRequest:
        return "invalid request";
    case Kind::ConnectionRefused:
        return "connection refused";
    case Kind::ConnectTimeout:
        return "connect timeout";
    case Kind::ReceiveTimeout:
        return "receive timeout";
    case Kind::BadStatus:
        return "bad status";
    case Kind::BadBody:
        return "bad body";
    case Kind::Network:
        return "network";
    case Kind::Cancelled:
        return "cancelled";
    case Kind::TooLarge:
        return "too large";
    case Kind::Truncated:
        return "truncated";
    case Kind::DeadlineExceeded:
        return "deadline exceeded";
    case Kind::UntrustedPeer:
        return "untrusted peer";
    }
    return "unknown";
}
