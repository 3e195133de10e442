import QtQuick
import Qt5Compat.GraphicalEffects
import Plovera
import Plovera.Core
import Plovera.Screens

// "/backup": the mnemonic under a blurred veil until the local password is confirmed again; the
// words themselves are drawn only from then on.
Rectangle {
    id: page
    objectName: "backupView"
    readonly property var controller: Registry.find("BackupController")
    // The route's argument; the controller reads it from the navigator.
    property string password
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("account_security")
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: button.top; bottomMargin: 12 }
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 24
            width: page.width - 48
            topPadding: 12
            spacing: 16
            Item {
                id: wordsArea
                objectName: "wordsArea"
                readonly property bool shown: page.controller ? page.controller.shown : false
                width: parent.width
                height: shown ? grid.implicitHeight : veil.height
                // The words, built only once the password has been confirmed.
                CosmosMnemonicWordsGrids {
                    id: grid
                    objectName: "backupWordsGrid"
                    visible: wordsArea.shown
                    width: parent.width
                    words: page.controller ? page.controller.words : []
                }
                // The veil: placeholder chips, as many as there are words, blurred and tinted grey
                // at 10 %. It never holds a word, so nothing of them can be seen, read out or grabbed.
                Item {
                    id: veil
                    objectName: "mnemonicVeil"
                    visible: !wordsArea.shown
                    width: parent.width
                    height: Math.max(190, placeholders.implicitHeight)
                    clip: true
                    CosmosMnemonicWordsGrids {
                        id: placeholders
                        objectName: "veilPlaceholders"
                        width: parent.width
                        words: {
                            var out = []
                            var count = page.controller ? page.controller.wordCount : 0
                            for (var i = 0; i < count; ++i)
                                out.push("\u2022\u2022\u2022\u2022")
                            return out
                        }
                    }
                    ShaderEffectSource {
                        id: beneath
                        anchors.fill: parent
                        sourceItem: placeholders
                        sourceRect: Qt.rect(0, 0, width, height)
                        hideSource: true
                        visible: false
                    }
                    FastBlur {
                        anchors.fill: parent
                        source: beneath
                        radius: 48
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                    }
                    MouseArea { anchors.fill: parent } // nothing beneath can be tapped
                }
            }
            Item {
                objectName: "copyMnemonicLink"
                visible: page.controller ? page.controller.shown : false
                width: copyRow.implicitWidth
                height: copyRow.implicitHeight
                Row {
                    id: copyRow
                    spacing: 6
                    TintedImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        asset: "assets/images/icon_copy.png"
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("account_copy")
                        textStyle: AppTheme.headlineMedium
                        color: AppTheme.accentColor
                    }
                }
                MouseArea {
                    objectName: "copyMnemonicArea"
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: page.controller.copyMnemonic()
                }
            }
            Row {
                width: parent.width
                spacing: 8
                TintedImage {
                    id: tip
                    y: 2
                    width: 14
                    height: 14
                    asset: "assets/images/icon_tip_red.png"
                }
                AppText {
                    width: parent.width - tip.width - 8
                    wrapMode: Text.Wrap
                    text: qsTr("account_not_ask_tip")
                    textStyle: AppTheme.bodySmall
                    color: "#E75F59"
                }
            }
            AppText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("account_backup_tip")
                textStyle: AppTheme.headlineSmall
            }
        }
    }
    CustomElevatedButton {
        id: button
        objectName: "showMnemonicButton"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 24; rightMargin: 24; bottomMargin: 32 }
        text: page.controller && page.controller.shown ? qsTr("account_hide_mnemonic") : qsTr("account_show_mnemonic")
        pressHandler: function() {
            if (page.controller.shown)
                page.controller.hide()
            else
                confirmSheet.open()
        }
    }
    ConfirmPwdBottomSheet {
        id: confirmSheet
        action: function() { page.controller.show() }
    }
}
