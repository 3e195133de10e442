import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The account exists: a fresh device key pair, the account's address, and on to network
// preparation.
AccountPageFrame {
    id: page
    objectName: "createSuccessPage"
    property string mnemonic
    title: qsTr("login_congratulations")

    CreateSuccessController {
        id: controller
        mnemonic: page.mnemonic
    }

    AppText {
        width: page.contentWidth
        wrapMode: Text.Wrap
        text: qsTr("login_create_succ_tip")
        textStyle: AppTheme.headlineSmall
        lineHeight: 1.2
    }
    Rectangle {
        objectName: "accountCard"
        width: page.contentWidth
        height: 154
        radius: 12
        color: AppTheme.backgroundColor
        Column {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 14
            TintedImage {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40
                height: 40
                asset: "assets/images/icon_user_def.png"
            }
            AppText {
                objectName: "successAddress"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                text: controller.walletAddress
                textStyle: AppTheme.bodyMedium
            }
        }
    }

    footer: CustomElevatedButton {
        objectName: "continueButton"
        width: page.contentWidth
        text: qsTr("continue")
        pressHandler: function() { controller.tapContinue() }
    }
}
