import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The local password of a restored account (then the success page) or of the authorised login
// (then the authorised-login sheet, with an empty mnemonic).
AccountPageFrame {
    id: page
    objectName: "setPwdPage"
    property string mnemonic
    title: qsTr("login_security_code")

    SetPwdController {
        id: controller
        mnemonic: page.mnemonic
        onAccepted: {
            password.focus = false
            confirmation.focus = false
        }
    }

    AppText {
        width: page.contentWidth
        wrapMode: Text.Wrap
        text: qsTr("login_security_tip")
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
