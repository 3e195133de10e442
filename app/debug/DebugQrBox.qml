import QtQuick
import Plovera

// The pairing URI as a QR code of size 200, centred in a white 220 x 220 box with corners of 8.
Rectangle {
    id: box
    objectName: "debugQrBox"
    property string text
    implicitWidth: 220
    implicitHeight: 220
    radius: 8
    color: "white"
    QrCodeView {
        objectName: "debugQrCode"
        anchors.centerIn: parent
        width: 200
        height: 200
        text: box.text
    }
}
