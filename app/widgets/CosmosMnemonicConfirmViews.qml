import QtQuick
import Plovera
import Plovera.Core

// The confirmation of a mnemonic: the selection so far in a box (a tap removes that entry), the
// wrong-order line when the selection is complete but wrong, and the shuffled words to pick from.
// Every change is reported through `changeCallback` with a fresh copy of the selection.
Column {
    id: view
    objectName: "mnemonicConfirm"
    property var words: []
    property var changeCallback: null
    property string wrongOrderText
    // The rules (shuffle once, used-up chips, wrong order) live in the model.
    readonly property MnemonicConfirmModel model: MnemonicConfirmModel {
        words: view.words
        onSelectionEdited: function(selection) {
            if (typeof view.changeCallback === "function")
                view.changeCallback(selection)
        }
    }
    readonly property var shuffledWords: model.shuffledWords
    readonly property var selection: model.selection
    readonly property bool showInvalidOrderError: model.showInvalidOrderError

    width: parent ? parent.width : 300
    spacing: 16

    function removeAt(position) { model.removeAt(position) }
    function pick(position) { model.pick(position) }

    Rectangle {
        id: box
        objectName: "selectionBox"
        width: view.width
        height: Math.max(40, inner.implicitHeight + 16)
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: AppTheme.backgroundColor
        clip: true
        Behavior on height { NumberAnimation { duration: 150 * Ui.motion } }

        Column {
            id: inner
            x: 8
            y: 8
            width: box.width - 16
            CosmosMnemonicWordsGrids {
                objectName: "selectionGrid"
                width: inner.width
                words: view.selection
                tapCallback: function(position) { view.removeAt(position) }
                styleBuilder: function(position) { return { borderWidth: 1, borderColor: AppTheme.accentColor } }
            }
            Item {
                objectName: "invalidOrderLine"
                visible: view.showInvalidOrderError
                width: inner.width
                height: visible ? Sz.h(16) + errorRow.implicitHeight + Sz.h(8) : 0
                Row {
                    id: errorRow
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Sz.h(16)
                    spacing: 8
                    TintedImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        asset: "assets/images/icon_invalid.png"
                    }
                    Text {
                        objectName: "invalidOrderText"
                        text: view.wrongOrderText
                        color: "#FF3D56"
                        font.pixelSize: 13
                        font.weight: 600
                        font.family: AppTheme.textFontFamily
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
        }
    }
    AvailableWordsGrid {
        width: view.width
        shuffledWords: view.shuffledWords
        used: view.model.usedUp
        onPicked: function(position) { view.pick(position) }
    }
}
