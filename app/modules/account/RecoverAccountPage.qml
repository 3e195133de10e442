import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The question before restoring an account from its mnemonic.
AccountPageFrame {
    id: page
    objectName: "recoverAccountPage"
    title: qsTr("login_recover_account")

    ImportAccountController { id: controller }

    Item { width: 1; height: 24 }
    TintedImage {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 49
        height: 51
        asset: "assets/images/icon_tip_white.png"
    }
    AppText {
        width: page.contentWidth
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("login_recover_ask")
        textStyle: AppTheme.headlineLarge
    }
    AppText {
        width: page.contentWidth
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("login_recover_account_tip")
        textStyle: AppTheme.headlineSmall
    }

    footer: [
        CustomElevatedButton {
            objectName: "continueButton"
            width: page.contentWidth
            text: qsTr("continue")
            pressHandler: function() { controller.tapRecoverContinue() }
        },
        CustomElevatedButton {
            objectName: "cancelButton"
            width: page.contentWidth
            text: qsTr("button_cancel")
            backgroundColor: AppTheme.backgroundColor
            textColor: AppTheme.accentColor
            pressHandler: function() { controller.tapRecoverCancel() }
        }
    ]
}
