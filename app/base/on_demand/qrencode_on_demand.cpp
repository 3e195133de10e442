// libqrencode, loaded when the first QR code is drawn (see on_demand.h).
#include "app/base/on_demand/on_demand.h"

#include <qrencode.h>

namespace {

void* libqrencode() {
    static void* const handle = OnDemand::load(PLOVERA_QRENCODE_SONAME);
    return handle;
}

} // namespace

#define PLOVERA_REAL(name) PLOVERA_ON_DEMAND(libqrencode, name)

extern "C" {

QRcode* QRcode_encodeData(int size, const unsigned char* data, int version, QRecLevel level) {
    PLOVERA_REAL(QRcode_encodeData);
    return real(size, data, version, level);
}
void QRcode_free(QRcode* qrcode) {
    PLOVERA_REAL(QRcode_free);
    real(qrcode);
}

} // extern "C"
