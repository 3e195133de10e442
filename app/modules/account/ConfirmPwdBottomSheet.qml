import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core
import Plovera.Screens

// Asks for the local password before a protected action: it can be closed neither by dragging nor
// from its barrier; the close icon closes it without the action; a correct entry runs the action
// once and closes the sheet. Escape closes it as the close icon does; Enter in the field presses
// "Confirm".
BottomSheet {
    id: sheet
    objectName: "confirmPwdSheet"
    property var action: null
    enableDrag: false
    isDismissible: false
    closePolicy: Popup.CloseOnEscape
    focus: true

    ConfirmPwdController {
        id: controller
        onConfirmed: {
            if (typeof sheet.action === "function")
                sheet.action()
            sheet.close()
        }
    }

    Column {
        x: 24
        width: parent.width - 48
        spacing: 14
        Item {
            width: parent.width
            height: 24
            AppText {
                objectName: "confirmPwdTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("account_confirm_pwd")
                textStyle: AppTheme.headlineLarge
            }
            Item {
                objectName: "confirmPwdClose"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("a11y_close")
                Accessible.onPressAction: sheet.close()
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 32
                height: 32
                TintedImage {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    asset: "assets/images/icon_close.png"
                    tint: AppTheme.iconColor
                }
                MouseArea { anchors.fill: parent; onClicked: sheet.close() }
            }
        }
        AppText {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("account_confirm_pwd_tip")
            textStyle: AppTheme.headlineSmall
        }
        PasswordField {
            id: entry
            objectName: "confirmPwdField"
            width: parent.width
            hintText: qsTr("login_security_hint")
            // A box that stands out from the sheet in both themes, focused or not.
            fillColor: AppTheme.scaffoldBackground
            outlineColor: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.12)
            onAccepted: controller.confirm(text)
        }
        CustomElevatedButton {
            objectName: "confirmPwdButton"
            width: parent.width
            text: qsTr("button_confirm")
            pressHandler: function() { controller.confirm(entry.text) }
        }
        Item { width: 1; height: 12 }
    }
}
