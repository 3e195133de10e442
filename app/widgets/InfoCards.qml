import QtQuick
import Plovera
import Plovera.Core

// A card of bulleted lines: an accent dot level with each text's first line, the text in the
// medium body style.
Rectangle {
    id: card
    objectName: "infoCards"
    property var texts: []
    implicitWidth: parent ? parent.width : 300
    implicitHeight: column.implicitHeight + 32
    // Inside a bottom sheet (whose surface is the background colour) the card takes the page
    // background instead, so it stands out from the sheet.
    property bool onSheet: false
    radius: 12
    color: onSheet ? AppTheme.scaffoldBackground : AppTheme.backgroundColor
    Component.onCompleted: {
        var p = card.parent
        while (p !== null && p !== undefined) {
            if (p.objectName === "sheetBody") {
                onSheet = true
                break
            }
            p = p.parent
        }
    }

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12
        Repeater {
            model: card.texts
            delegate: Item {
                objectName: "infoLine" + index
                width: column.width
                height: line.implicitHeight
                Rectangle {
                    objectName: "infoDot"
                    width: Sz.r(8)
                    height: width
                    radius: width / 2
                    color: AppTheme.accentColor
                    y: (metrics.height - height) / 2
                }
                FontMetrics { id: metrics; font: line.font }
                AppText {
                    id: line
                    x: Sz.r(8) + 10
                    width: parent.width - x
                    wrapMode: Text.Wrap
                    text: modelData
                    textStyle: AppTheme.bodyMedium
                }
            }
        }
    }
}
