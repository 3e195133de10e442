import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// A modal dialog with a title, a message and up to two text buttons whose texts the caller gives.
// Escape closes it as its cancel button does; Enter presses its button when it has only one.
Dialog {
    id: dialog
    objectName: "appDialog"
    property string message
    property string confirmText
    property string cancelText
    property bool isDismissible: false

    parent: Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 320, 340)
    padding: 20
    closePolicy: isDismissible ? (Popup.CloseOnPressOutside | Popup.CloseOnEscape) : Popup.CloseOnEscape
    focus: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

    background: Rectangle { radius: 12; color: AppTheme.backgroundColor }
    header: AppText {
        visible: dialog.title !== ""
        text: dialog.title
        textStyle: AppTheme.headlineLarge
        padding: 20
        bottomPadding: 0
        wrapMode: Text.Wrap
    }
    contentItem: AppText {
        focus: true
        Keys.onPressed: function(event) {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return
            event.accepted = true
            const confirm = dialog.confirmText !== ""
            if (confirm !== (dialog.cancelText !== ""))
                confirm ? dialog.accept() : dialog.reject()
        }
        text: dialog.message
        textStyle: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }
    // A text button: the label in the accent colour on no fill, a faint fill under the pointer.
    component TextButton: Rectangle {
        id: textButton
        property alias text: label.text
        signal activated()
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: activated()
        implicitWidth: Math.max(64, label.implicitWidth + 24)
        implicitHeight: 36
        radius: 6
        color: Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b,
                       area.pressed ? 0.2 : (area.containsMouse ? 0.08 : 0))
        AppText {
            id: label
            objectName: "buttonText"
            anchors.centerIn: parent
            color: AppTheme.accentColor
            font.family: AppTheme.buttonFontFamily
            font.weight: 600
            font.pixelSize: 14
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: textButton.activated()
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 12
        TextButton {
            objectName: "dialogConfirm"
            visible: dialog.confirmText !== ""
            text: dialog.confirmText
            onActivated: dialog.accept()
        }
        TextButton {
            objectName: "dialogCancel"
            visible: dialog.cancelText !== ""
            text: dialog.cancelText
            onActivated: dialog.reject()
        }
    }
}
