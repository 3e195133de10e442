#pragma once

#include <QString>

#include <optional>
#include <utility>

// The signing gateway answers failures as values: either a value or a failure text (which never
// contains a secret).
template <typename T> class GatewayResult {
public:
    GatewayResult() : m_error(QStringLiteral("not done")) {}
    GatewayResult(T value) : m_value(std::move(value)) {}
    static GatewayResult failure(QString error) {
        GatewayResult r;
        r.m_error = std::move(error);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    T& value() { return *m_value; }
    const QString& error() const { return m_error; }

private:
    std::optional<T> m_value;
    QString m_error;
};
