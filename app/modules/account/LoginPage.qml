import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The phone's unlock screen: the entry must equal the local password exactly.
AccountPageFrame {
    id: page
    objectName: "loginPage"
    title: qsTr("login_title")
    showBack: !controller.isSetUp

    LoginController { id: controller }

    AppText {
        text: qsTr("login_password")
        textStyle: AppTheme.headlineMedium
    }
    PasswordField {
        id: entry
        objectName: "loginEntry"
        width: page.contentWidth
        hintText: qsTr("login_password_hint")
        onAccepted: controller.tapLogin(text)
    }

    footer: CustomElevatedButton {
        objectName: "loginButton"
        width: page.contentWidth
        text: qsTr("login_title")
        pressHandler: function() { controller.tapLogin(entry.text) }
    }
}
