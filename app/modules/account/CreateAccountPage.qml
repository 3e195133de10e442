import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// New account: the local password (set at once), then the back-up page in this page's place.
AccountPageFrame {
    id: page
    objectName: "createAccountPage"
    title: qsTr("create_account_title")

    CreateAccountController { id: controller }

    AppText {
        width: page.contentWidth
        wrapMode: Text.Wrap
        text: qsTr("login_set_pwd_sub")
        textStyle: AppTheme.headlineLarge
    }
    AppText {
        width: page.contentWidth
        wrapMode: Text.Wrap
        text: qsTr("login_set_pwd_tip")
        textStyle: AppTheme.headlineSmall
    }
    PasswordField {
        id: password
        objectName: "passwordEntry"
        width: page.contentWidth
        hintText: qsTr("login_security_hint")
    }
    AppText {
        text: qsTr("login_confirm_password")
        textStyle: AppTheme.headlineMedium
    }
    PasswordField {
        id: confirmation
        objectName: "confirmationEntry"
        width: page.contentWidth
        hintText: qsTr("login_security_hint_again")
    }

    footer: CustomElevatedButton {
        objectName: "continueButton"
        width: page.contentWidth
        text: qsTr("continue")
        pressHandler: function() { controller.tapContinue(password.text, confirmation.text) }
    }
}
