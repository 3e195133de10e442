import QtQuick
import Plovera
import Plovera.Core

// The toasts: centred in the window, accent background, corner radius 8, white text of size 16,
// shown and hidden over 250 ms. Several toasts stand one above the other.
Item {
    id: toastLayer
    objectName: "toastLayer"
    anchors.fill: parent
    enabled: false // never takes input

    Column {
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: Overlays.toasts
            delegate: Rectangle {
                id: toast
                objectName: "toast"
                property string text: modelData.text
                // Screen readers announce it as an alert.
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(label.implicitWidth + 32, toastLayer.width - 48)
                height: label.implicitHeight + 20
                radius: 8
                color: AppTheme.accentColor
                opacity: 0
                Component.onCompleted: opacity = 1
                Behavior on opacity { NumberAnimation { duration: 250 * Ui.motion } }
                Text {
                    id: label
                    objectName: "toastText"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, toastLayer.width - 80)
                    text: toast.text
                    color: "white"
                    font.pixelSize: 16
                    font.family: AppTheme.textFontFamily
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    LayoutMirroring.enabled: false
                }
            }
        }
    }
}
