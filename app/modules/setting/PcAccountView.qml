import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The account sub-tab: the address (a tap copies it) with the logout button, and the local
// password's change.
Item {
    id: view
    objectName: "pcAccountView"

    PcAccountController { id: account }
    LogoutAction { id: logoutAction }
    // The buttons are 120 wide unless their label needs more.
    component LabelMetrics: TextMetrics {
        font.family: AppTheme.buttonFontFamily
        font.weight: 600
        font.pixelSize: 14
        readonly property real buttonWidth: Math.max(120, Math.ceil(advanceWidth) + 24)
    }
    LabelMetrics { id: logoutMetrics; text: qsTr("button_logout") }
    LabelMetrics { id: changeMetrics; text: qsTr("account_change") }

    Column {
        width: parent.width
        spacing: 16

        AppText {
            text: qsTr("set_info")
            textStyle: AppTheme.headlineMedium
        }
        Item {
            width: parent.width
            height: 50
            TintedImage {
                id: avatar
                width: 50
                height: 50
                asset: "assets/images/icon_user_def.png"
            }
            AppText {
                objectName: "accountAddress"
                anchors { left: avatar.right; leftMargin: 12; verticalCenter: parent.verticalCenter }
                Accessible.role: Accessible.Button
                Accessible.description: qsTr("a11y_copy_address")
                Accessible.onPressAction: account.copyAddress()
                text: account.shortAddress
                textStyle: AppTheme.bodyMedium
                MouseArea {
                    objectName: "accountAddressArea"
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: account.copyAddress()
                }
            }
            CustomElevatedButton {
                objectName: "accountLogoutButton"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: logoutMetrics.buttonWidth
                buttonHeight: 32
                fontSize: 14
                text: logoutMetrics.text
                pressHandler: function() { logoutDialog.open() }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.08)
        }
        AppText {
            text: qsTr("login_security_code") + ":"
            textStyle: AppTheme.headlineMedium
        }
        Item {
            width: parent.width
            height: Math.max(changeTip.implicitHeight, 32)
            AppText {
                id: changeTip
                width: 300
                text: qsTr("account_change_tip")
                textStyle: AppTheme.headlineSmall
                wrapMode: Text.Wrap
            }
            CustomElevatedButton {
                objectName: "accountChangeButton"
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: changeMetrics.buttonWidth
                buttonHeight: 32
                fontSize: 14
                text: changeMetrics.text
                pressHandler: function() { changeDialog.open() }
            }
        }
    }

    // Its two buttons close it, and Escape as "cancel" does; confirming closes it first, then starts
    // logout. With two buttons Enter presses neither.
    AppDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        title: qsTr("button_logout")
        message: qsTr("set_logout_tip")
        cancelText: qsTr("button_cancel")
        confirmText: qsTr("button_logout")
        isDismissible: false
        onAccepted: logoutAction.start()
    }
    DesktopChangeDialog { id: changeDialog }
}
