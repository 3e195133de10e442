#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

// A secure-store failure as the callers see it. `cause` is the platform store's error text, which
// never contains a stored value; `stack` is empty (no stack traces are collected).
struct SecureFailure {
    QString message;
    QString cause;
    QString stack;
};

// Either a failure or a value.
template <class T> class SecureResult {
public:
    SecureResult() = default; // a default value (asynchronous tasks need one)
    SecureResult(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    SecureResult(SecureFailure failure) : m_v(std::in_place_index<1>, std::move(failure)) {}

    bool isFailure() const { return m_v.index() == 1; }
    bool isValue() const { return m_v.index() == 0; }
    // Only valid for a value / a failure respectively.
    const T& value() const { return std::get<0>(m_v); }
    const SecureFailure& failure() const { return std::get<1>(m_v); }

private:
    std::variant<T, SecureFailure> m_v;
};

// The unit value of a write that succeeded.
struct SecureUnit {};

// The program's secure key-value store over `Platform::secureStore()`. Read, save and clear answer
// failures instead of throwing; only `write` lets the platform error reach its caller.
// Failures are also reported on the debug output (message and cause, never a value).
class SecureStorage {
public:
    // The one shared instance.
    static SecureStorage& shared();

    // Deletes an existing entry of the key first, then writes. Throws SecureStoreError.
    QCoro::Task<void> write(QString key, QString value);
    // The stored text, or none when the key has no entry.
    QCoro::Task<SecureResult<std::optional<QString>>> readSecureText(QString key);
    QCoro::Task<SecureResult<SecureUnit>> saveSecureText(QString key, QString value);
    // Deletes every entry; answers true.
    QCoro::Task<SecureResult<bool>> clearAllData();
};
