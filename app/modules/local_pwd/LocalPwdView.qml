import QtQuick
import Plovera
import Plovera.Core

// "/local_pwd": the old password, the new one twice; "button_reset" changes it and closes the page.
Rectangle {
    id: page
    objectName: "localPwdView"
    readonly property var controller: Registry.find("LocalPwdController")
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("login_security_code")
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: button.top; bottomMargin: 12 }
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 24
            width: page.width - 48
            topPadding: 8
            spacing: 10
            AppText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("account_pwd_valid")
                textStyle: AppTheme.headlineSmall
            }
            Item { width: 1; height: 6 }
            AppText { text: qsTr("account_old_pwd"); textStyle: AppTheme.headlineMedium }
            PasswordField {
                id: oldEntry
                objectName: "oldPasswordEntry"
                width: parent.width
                hintText: qsTr("account_enter_pwd_hint")
            }
            AppText { text: qsTr("account_new_pwd"); textStyle: AppTheme.headlineMedium }
            PasswordField {
                id: newEntry
                objectName: "newPasswordEntry"
                width: parent.width
                hintText: qsTr("account_enter_new_hint")
            }
            AppText { text: qsTr("account_confirm_pwd"); textStyle: AppTheme.headlineMedium }
            PasswordField {
                id: confirmEntry
                objectName: "confirmPasswordEntry"
                width: parent.width
                hintText: qsTr("account_enter_new_again_hint")
            }
            AppText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("account_pwd_tip")
                textStyle: AppTheme.headlineSmall
            }
        }
    }
    CustomElevatedButton {
        id: button
        objectName: "resetButton"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 24; rightMargin: 24; bottomMargin: 32 }
        text: qsTr("button_reset")
        pressHandler: function() { page.controller.changePwd(oldEntry.text, newEntry.text, confirmEntry.text) }
    }
}
