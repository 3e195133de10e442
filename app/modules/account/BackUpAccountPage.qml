import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The new mnemonic, revealed by a tap, with regenerate and copy; "continue" works either way.
AccountPageFrame {
    id: page
    objectName: "backUpAccountPage"
    property string mnemonic
    title: qsTr("login_backup_title")

    BackUpAccountController {
        id: controller
        mnemonic: page.mnemonic
    }

    AppText {
        width: page.contentWidth
        wrapMode: Text.Wrap
        text: qsTr("login_backup_tip")
        textStyle: AppTheme.headlineSmall
    }
    Rectangle {
        objectName: "revealBox"
        visible: !controller.revealed
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("login_reveal_mnemonic")
        Accessible.onPressAction: controller.reveal()
        width: page.contentWidth
        height: 144
        radius: 12
        color: AppTheme.backgroundColor
        Column {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 8
            TintedImage {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 32
                asset: "assets/images/icon_reveal.png"
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("login_reveal_mnemonic")
                textStyle: AppTheme.headlineMedium
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("login_reveal_mnemonic_tip")
                textStyle: AppTheme.headlineSmall
            }
        }
        MouseArea {
            objectName: "revealArea"
            anchors.fill: parent
            onClicked: controller.reveal()
        }
    }
    Column {
        objectName: "revealedWords"
        visible: controller.revealed
        width: page.contentWidth
        spacing: 14
        CosmosMnemonicWordsGrids {
            objectName: "backupWordsGrid"
            width: parent.width
            words: controller.words
        }
        Item {
            objectName: "regenerateLink"
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("login_regenerate")
            Accessible.onPressAction: controller.tapRegenerate()
            width: regenerateLinkRow.implicitWidth
            height: regenerateLinkRow.implicitHeight
            Row {
                id: regenerateLinkRow
                spacing: 6
                TintedImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    asset: "assets/images/icon_regenerate.png"
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("login_regenerate")
                    textStyle: AppTheme.headlineMedium
                    color: AppTheme.accentColor
                }
            }
            MouseArea {
                objectName: "regenerateArea"
                anchors.fill: parent
                anchors.margins: -6
                onClicked: controller.tapRegenerate()
            }
        }
        AppText {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("login_manually_tip")
            textStyle: AppTheme.headlineSmall
        }
        CustomElevatedButton {
            objectName: "copyMnemonicButton"
            width: parent.width
            text: qsTr("login_copy_mnemonic")
            fontSize: 14
            backgroundColor: AppTheme.backgroundColor
            textColor: AppTheme.accentColor
            pressHandler: function() { controller.tapCopy() }
        }
    }

    footer: CustomElevatedButton {
        objectName: "continueButton"
        width: page.contentWidth
        text: qsTr("continue")
        pressHandler: function() { controller.tapContinue() }
    }
}
