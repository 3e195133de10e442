import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The words picked back in order; "create_account" is enabled when they match.
AccountPageFrame {
    id: page
    objectName: "repeatMnemonicPage"
    property string mnemonic
    title: qsTr("login_confirm_mnemonic")
    leftInset: 20

    RepeatMnemonicController {
        id: controller
        mnemonic: page.mnemonic
    }

    AppText {
        width: page.contentWidth
        wrapMode: Text.Wrap
        text: qsTr("login_confirm_mnemonic_tip")
        textStyle: AppTheme.headlineSmall
    }
    CosmosMnemonicConfirmViews {
        objectName: "repeatConfirm"
        width: page.contentWidth
        words: controller.words
        wrongOrderText: qsTr("login_mnemonic_order")
        changeCallback: function(selection) { controller.selectedWords = selection }
    }

    footer: CustomElevatedButton {
        objectName: "createButton"
        width: page.contentWidth
        text: qsTr("create_account")
        pressHandler: controller.createButtonEnabled ? function() { controller.tapCreateAccount() } : null
    }
}
