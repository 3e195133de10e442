/*
 * Overwrites secret buffers through OPENSSL_cleanse before they are emptied.
 */
#include "secure_bytes.h"

#include <openssl/crypto.h>

void SecureBytes::wipe() {
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

void wipeBytes(QByteArray& bytes) {
    // Storage shared with another QByteArray is only released, not overwritten, so the other
    // holders keep their bytes.
    if (!bytes.isEmpty() && !bytes.isDetached()) {
        bytes.clear();
        return;
    }
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

void wipeText(QString& text) {
    if (!text.isEmpty() && text.isDetached())
        OPENSSL_cleanse(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}
