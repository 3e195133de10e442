import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// A modal dialog with a title, a message and up to two buttons whose texts the caller gives.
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
    closePolicy: isDismissible ? (Popup.CloseOnPressOutside | Popup.CloseOnEscape) : Popup.NoAutoClose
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
        text: dialog.message
        textStyle: AppTheme.bodyMedium
        wrapMode: Text.Wrap
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 12
        padding: 16
        CustomElevatedButton {
            objectName: "dialogConfirm"
            visible: dialog.confirmText !== ""
            width: 110
            fontSize: 14
            text: dialog.confirmText
            pressHandler: function() { dialog.accept() }
        }
        CustomElevatedButton {
            objectName: "dialogCancel"
            visible: dialog.cancelText !== ""
            width: 110
            fontSize: 14
            text: dialog.cancelText
            backgroundColor: AppTheme.scaffoldBackground
            textColor: AppTheme.accentColor
            pressHandler: function() { dialog.reject() }
        }
    }
}
