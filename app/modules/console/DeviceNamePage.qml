import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core
import Plovera.Screens

// The rename page: the own device's name in a field, sent on confirm through the engine or, when
// the engine does not answer, as a signed update to the center.
Rectangle {
    id: page
    objectName: "deviceNamePage"
    color: AppTheme.scaffoldBackground

    DeviceNamePageState {
        id: pageState
        onFinished: Navigator.back()
    }

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("console_device_name")
    }
    Column {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; leftMargin: 20; rightMargin: 20; topMargin: 16 }
        AppText {
            text: qsTr("console_device_name")
            textStyle: AppTheme.headlineMedium
        }
        Item { width: 1; height: 8 }
        TextField {
            id: nameField
            objectName: "nameField"
            width: parent.width
            height: 50
            text: pageState.initialName
            placeholderText: qsTr("console_device_name_hint")
            Accessible.name: qsTr("console_device_name")
            placeholderTextColor: AppTheme.displayMedium.color
            color: AppTheme.bodyMedium.color
            font.pixelSize: 14
            font.family: AppTheme.textFontFamily
            leftPadding: 14
            rightPadding: 14
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            selectionColor: Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.35)
            cursorDelegate: TextCursor { shown: nameField.cursorVisible }
            background: Rectangle {
                radius: 8
                color: AppTheme.backgroundColor
                border.width: nameField.activeFocus ? 1 : 0
                border.color: AppTheme.accentColor
            }
            onAccepted: pageState.confirm(nameField.text)
        }
        Item { width: 1; height: 24 }
        CustomElevatedButton {
            objectName: "confirmButton"
            width: parent.width
            text: qsTr("button_confirm")
            pressHandler: function() { pageState.confirm(nameField.text) }
        }
        Item { width: 1; height: 16 }
        AppText {
            objectName: "renameTip"
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("console_device_name_tip")
            textStyle: AppTheme.headlineSmall
        }
    }
}
