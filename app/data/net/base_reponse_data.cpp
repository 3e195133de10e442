/*
 * Holds the one process-wide toast sink to which checkCode forwards the message of a code other
 * than 200; setToastSink replaces it, and an empty sink silences every toast.
 */
#include "app/data/net/base_reponse_data.h"

namespace {
std::function<void(const QString&)>& toastSink() {
    // Empty until start-up installs one.
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

bool NetReponseDataCheck::checkCode(qint64 code, const std::optional<QString>& msg, bool isShowToast) {
    if (code == 200)
        return true;
    if (isShowToast) {
        const QString text = msg.value_or(QStringLiteral("error"));
        // Toasts show only non-empty texts.
        if (!text.isEmpty() && toastSink())
            toastSink()(text);
    }
    return false;
}

void NetReponseDataCheck::setToastSink(std::function<void(const QString&)> sink) {
    toastSink() = std::move(sink);
}
