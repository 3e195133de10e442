import QtQuick
import Plovera
import Plovera.Core

// "/pc_login": the desktop login window (400 x 550). The title bar, the logo and, once the stored
// values are read, the password form or the authorised-login button. Enter and numpad Enter run
// the form's action.
FocusScope {
    id: page
    objectName: "pcLoginView"
    readonly property var controller: Registry.find("PcLoginController")
    // The controller goes with the route, a moment before this page: nothing is read from it then.
    readonly property int loginState: controller ? controller.loginState : 0
    focus: true

    Component.onCompleted: {
        if (controller)
            controller.window = Window.window
        forceActiveFocus()
    }

    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            if (page.controller)
                page.controller.pressEnter(entry.text)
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
            TintedImage {
                id: logo
                objectName: "pcLoginLogo"
                anchors { horizontalCenter: parent.horizontalCenter; top: titleBar.bottom; topMargin: 50 }
                width: 100
                height: 100
                asset: "assets/images/logo_radius.png"
            }
            Column {
                objectName: "passwordForm"
                visible: page.loginState === 1
                anchors { left: parent.left; right: parent.right; top: logo.bottom; topMargin: 32; leftMargin: 32; rightMargin: 32 }
                spacing: 10
                AppText {
                    text: qsTr("login_password")
                    textStyle: AppTheme.headlineMedium
                }
                PasswordField {
                    id: entry
                    objectName: "pcLoginEntry"
                    width: parent.width
                    hintText: qsTr("login_password_hint")
                }
                Item { width: 1; height: 20 }
                CustomElevatedButton {
                    objectName: "pcLoginButton"
                    width: parent.width
                    text: qsTr("login_title")
                    pressHandler: function() { page.controller.tapLogin(entry.text) }
                }
            }
            CustomElevatedButton {
                objectName: "authorizedLoginButton"
                visible: page.loginState === 2
                anchors { left: parent.left; right: parent.right; top: logo.bottom; topMargin: 82; leftMargin: 32; rightMargin: 32 }
                text: qsTr("authorized_login")
                pressHandler: page.controller && page.controller.authorizedLoginAvailable ? function() { page.controller.tapAuthorized() } : null
            }
        }
    }
}
