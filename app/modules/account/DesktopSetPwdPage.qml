import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The local password of a new desktop device, inside the login window; "continue" (or Enter and
// numpad Enter anywhere on the page) checks it and opens the authorised page over this one.
FocusScope {
    id: page
    objectName: "desktopSetPwdPage"
    focus: true

    DesktopSetPwdController { id: controller }

    function submit() { controller.tapAuthorized(password.text, confirmation.text) }

    // Once the page stands in the window: the first field takes the keyboard.
    Component.onCompleted: Qt.callLater(function() { password.forceActiveFocus() })
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            page.submit()
        }
    }

    TopClipRect {
        anchors.fill: parent
        radius: 12
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppTheme.scaffoldBackground
            border.width: 1
            border.color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.06)

            WindowTitleBar {
                id: titleBar
                anchors { left: parent.left; right: parent.right; top: parent.top }
            }
            Flickable {
                anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
                contentHeight: column.implicitHeight + 32
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Column {
                    id: column
                    x: 32
                    y: 16
                    width: parent.width - 64
                    spacing: 10
                    AppText {
                        objectName: "desktopSetPwdTitle"
                        text: qsTr("login_security_code")
                        textStyle: AppTheme.headlineLarge
                    }
                    Item { width: 1; height: 6 }
                    AppText {
                        text: qsTr("login_security_code")
                        textStyle: AppTheme.headlineMedium
                    }
                    AppText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: qsTr("login_security_tip")
                        textStyle: AppTheme.headlineSmall
                    }
                    PasswordField {
                        id: password
                        objectName: "passwordEntry"
                        width: parent.width
                        hintText: qsTr("login_security_hint")
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    }
                    Item { width: 1; height: 6 }
                    AppText {
                        text: qsTr("login_confirm_password")
                        textStyle: AppTheme.headlineMedium
                    }
                    PasswordField {
                        id: confirmation
                        objectName: "confirmationEntry"
                        width: parent.width
                        hintText: qsTr("login_security_hint_again")
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    }
                    Item { width: 1; height: 20 }
                    CustomElevatedButton {
                        objectName: "continueButton"
                        width: parent.width
                        fontSize: 14
                        text: qsTr("continue")
                        pressHandler: function() { page.submit() }
                    }
                }
            }
        }
    }
}
