import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The mnemonic typed in, validated on every edit; "continue" only for a valid text.
AccountPageFrame {
    id: page
    objectName: "importAccountPage"
    title: qsTr("login_recover_use")
    leftInset: 20
    hideKeyboardOnDrag: true

    ImportAccountController { id: controller }

    AppText {
        width: page.contentWidth
        wrapMode: Text.Wrap
        text: qsTr("login_recover_use_tip")
        textStyle: AppTheme.headlineSmall
    }
    CustomTextField {
        objectName: "mnemonicField"
        width: page.contentWidth
        minLines: 4
        maxLines: 10
        hintText: qsTr("login_mnemonics_hint")
        initialText: controller.text
        changeHandler: function(text) { controller.textEdited(text) }
    }
    CustomWarningBox {
        objectName: "mnemonicWarning"
        visible: controller.error !== ""
        width: page.contentWidth
        text: controller.error
    }

    footer: CustomElevatedButton {
        objectName: "continueButton"
        width: page.contentWidth
        text: qsTr("continue")
        pressHandler: controller.importEnabled ? function() { controller.tapImport() } : null
    }
}
