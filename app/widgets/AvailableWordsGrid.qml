import QtQuick
import Plovera
import Plovera.Core

// The shuffled words as chips without index, centred row by row; a used-up chip is dotted and
// cannot be tapped, any other one reports its position through `picked`.
Item {
    id: grid
    objectName: "availableWordsGrid"
    property var shuffledWords: []
    // One bool per chip: whether the selection has used it up.
    property var used: []
    readonly property real gap: Sz.w(8)
    signal picked(int position)

    width: parent ? parent.width : 300
    implicitHeight: rows.implicitHeight

    FontMetrics { id: metrics; font.family: AppTheme.textFontFamily; font.pixelSize: AppTheme.bodyMedium.size }

    // Positions of the chips, split into lines that fit the width.
    readonly property var lines: {
        var out = []
        var line = []
        var lineWidth = 0
        for (var i = 0; i < shuffledWords.length; ++i) {
            var w = metrics.advanceWidth(shuffledWords[i]) + 24
            if (line.length > 0 && lineWidth + gap + w > width) {
                out.push(line)
                line = []
                lineWidth = 0
            }
            lineWidth += (line.length > 0 ? gap : 0) + w
            line.push(i)
        }
        if (line.length > 0)
            out.push(line)
        return out
    }

    Column {
        id: rows
        width: parent.width
        spacing: grid.gap
        Repeater {
            model: grid.lines
            delegate: Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: grid.gap
                property var positions: modelData
                Repeater {
                    model: positions
                    delegate: MnemonicChoiceChips {
                        readonly property int position: modelData
                        readonly property bool isUsed: grid.used[position] === true
                        objectName: "available:" + position
                        word: grid.shuffledWords[position]
                        showIndex: false
                        chipStyle: isUsed ? { isDotted: true, borderWidth: 1, splashColor: "transparent" }
                                          : { borderWidth: 1, borderColor: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.15) }
                        tapAction: isUsed ? null : function() { grid.picked(position) }
                    }
                }
            }
        }
    }
}
