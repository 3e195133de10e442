#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// A byte buffer for secret material (seeds, private keys, derived keys). Its memory is wiped when
// the buffer is released or resized, so key bytes do not linger in freed memory.
class SecureBytes {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size) : m_bytes(size, 0) {}
    SecureBytes(const unsigned char* data, std::size_t size) : m_bytes(data, data + size) {}
    static SecureBytes fromByteArray(const QByteArray& bytes) {
        return SecureBytes(reinterpret_cast<const unsigned char*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size()));
    }

    SecureBytes(const SecureBytes& other) = default;
    SecureBytes(SecureBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) { other.m_bytes.clear(); }
    SecureBytes& operator=(const SecureBytes& other) {
        if (this != &other) {
            wipe();
            m_bytes = other.m_bytes;
        }
        return *this;
    }
    SecureBytes& operator=(SecureBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            m_bytes = std::move(other.m_bytes);
            other.m_bytes.clear();
        }
        return *this;
    }
    ~SecureBytes() { wipe(); }

    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.empty(); }

    // A plain copy; the caller becomes responsible for the secret it holds.
    QByteArray toByteArray() const {
        return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), qsizetype(m_bytes.size()));
    }
    QString toHex() const { return QString::fromLatin1(toByteArray().toHex()); }

    bool operator==(const SecureBytes& other) const { return m_bytes == other.m_bytes; }

    // Overwrites the buffer with zeros and empties it.
    void wipe();

private:
    std::vector<unsigned char> m_bytes;
};

// Wipes a plain byte array that held a secret (only its own storage; shared copies are not touched).
void wipeBytes(QByteArray& bytes);
void wipeText(QString& text);
