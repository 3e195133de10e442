import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core
import Plovera.Screens

// The change of the local password over the desktop window: a 384 x 410 card with a close icon,
// the three fields and "button_confirm". A successful change closes it. Escape closes it as the
// close icon does; Enter presses "button_confirm".
Popup {
    id: dialog
    objectName: "desktopChangeDialog"
    parent: Overlay.overlay
    modal: true
    anchors.centerIn: parent
    width: 384
    height: 410
    padding: 20
    closePolicy: Popup.CloseOnEscape
    focus: true
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }
    background: Rectangle { radius: 12; color: AppTheme.backgroundColor }

    onOpened: {
        oldField.text = ""
        newField.text = ""
        againField.text = ""
        oldField.forceActiveFocus()
    }
    function confirm() {
        checks.changePwd(oldField.text, newField.text, againField.text)
    }

    // The fields stand out from the card: the page's colour with a hairline outline.
    component CardField: PasswordField {
        implicitHeight: 40
        fillColor: AppTheme.scaffoldBackground
        outlineColor: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.12)
    }

    ConfirmPwdController {
        id: checks
        onChanged: dialog.close()
    }

    contentItem: Item {
        focus: true
        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                event.accepted = true
                dialog.confirm()
            }
        }
        AppText {
            id: title
            text: qsTr("login_security_code")
            textStyle: AppTheme.headlineLarge
        }
        TintedImage {
            objectName: "changeDialogClose"
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("a11y_close")
            Accessible.onPressAction: dialog.close()
            anchors { right: parent.right; verticalCenter: title.verticalCenter }
            width: 16
            height: 16
            asset: "assets/images/icon_close.png"
            tint: AppTheme.iconColor
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: dialog.close()
            }
        }
        Column {
            anchors { left: parent.left; right: parent.right; top: title.bottom; topMargin: 16 }
            spacing: 6
            AppText { text: qsTr("account_old_pwd"); textStyle: AppTheme.headlineMedium }
            CardField {
                id: oldField
                objectName: "changeOldField"
                hintText: qsTr("account_enter_pwd_hint")
            }
            AppText { text: qsTr("account_new_pwd"); textStyle: AppTheme.headlineMedium }
            CardField {
                id: newField
                objectName: "changeNewField"
                hintText: qsTr("account_enter_new_hint")
            }
            AppText { text: qsTr("account_confirm_pwd"); textStyle: AppTheme.headlineMedium }
            CardField {
                id: againField
                objectName: "changeAgainField"
                hintText: qsTr("account_enter_new_again_hint")
            }
        }
        CustomElevatedButton {
            objectName: "changeConfirm"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            buttonHeight: 40
            text: qsTr("button_confirm")
            pressHandler: function() { dialog.confirm() }
        }
    }
}
