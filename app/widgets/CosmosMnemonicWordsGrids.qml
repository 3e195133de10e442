import QtQuick
import Plovera
import Plovera.Core

// The words as numbered chips in a flowing wrap (8 between chips and rows, scaled to the width).
// A tap calls `tapCallback(index)`; without a callback the chips cannot be tapped.
Flow {
    id: grid
    objectName: "mnemonicWordsGrid"
    property var words: []
    property var tapCallback: null
    property var styleBuilder: null
    width: parent ? parent.width : 300
    spacing: Sz.w(8)

    Repeater {
        model: grid.words
        delegate: MnemonicChoiceChips {
            index: model.index
            word: modelData
            showIndex: true
            tapAction: typeof grid.tapCallback === "function" ? function() { grid.tapCallback(model.index) } : null
            chipStyle: typeof grid.styleBuilder === "function" ? grid.styleBuilder(model.index) : null
        }
    }
}
