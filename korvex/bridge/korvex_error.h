#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

// Every failure of the engine bridge: its what() is the readable text a screen may show.
class KorvexError : public std::runtime_error {
public:
    explicit KorvexError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A message that does not follow the standard codec's binary format.
class CodecError : public KorvexError {
public:
    explicit CodecError(const QString& message) : KorvexError(message) {}
};

// The other side answered a call with an error envelope (code, message, details).
class PlatformException : public KorvexError {
public:
    PlatformException(QString code, QString message, QVariant details = {})
        : KorvexError(message.isEmpty() ? code : message), m_code(std::move(code)),
          m_text(std::move(message)), m_details(std::move(details)) {}
    QString code() const { return m_code; }
    QString text() const { return m_text; }
    QVariant details() const { return m_details; }

private:
    QString m_code;
    QString m_text;
    QVariant m_details;
};

// No handler on the other side answered the call (the method is not implemented there).
class MissingPluginException : public KorvexError {
public:
    MissingPluginException(const QString& method, const QString& channel)
        : KorvexError(
              QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel)),
          m_method(method) {}
    QString method() const { return m_method; }

private:
    QString m_method;
};
