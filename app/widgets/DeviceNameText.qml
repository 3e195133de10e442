import QtQuick
import Plovera
import Plovera.Core

// A device's name on a card, with a marker such as "home_local" after it. The name fills at most
// `maximumLineCount` lines, broken between words (inside a word only when one word is wider than
// the line); what does not fit is elided at the end of the last line, and the marker is never cut:
// it follows the name's last line, which leaves room for it.
Item {
    id: label
    property string name
    property string marker
    property int maximumLineCount: 1
    property var textStyle: AppTheme.bodyMedium
    // What the card reads: the name and its marker.
    readonly property string text: name + marker
    readonly property bool truncated: tail.truncated
    readonly property real gap: marker === "" ? 0 : 4
    readonly property var layout: split(name, width, maximumLineCount, metrics.font)
    implicitHeight: column.implicitHeight

    FontMetrics { id: metrics; font: tail.font }

    function widthOf(s) {
        return metrics.advanceWidth(s)
    }
    // The first lines that the name fills whole (every line but the last) and the rest for the
    // last line. `font` is an argument so that the layout follows a change of the style.
    function split(text, lineWidth, lines, font) {
        var head = []
        var rest = text.trim()
        if (lineWidth <= 0)
            return { head: head, tail: rest }
        var room = lineWidth - label.gap - (label.marker === "" ? 0 : widthOf(label.marker))
        while (head.length < lines - 1 && rest !== "" && widthOf(rest) > room) {
            var words = rest.split(" ")
            var line = ""
            var taken = 0
            while (taken < words.length) {
                var next = line === "" ? words[taken] : line + " " + words[taken]
                if (widthOf(next) > lineWidth)
                    break
                line = next
                ++taken
            }
            if (taken === 0) {
                // One word wider than the line: as much of it as fits.
                var cut = 1
                while (cut < words[0].length && widthOf(words[0].slice(0, cut + 1)) <= lineWidth)
                    ++cut
                // After a hyphen of that part, when it has one.
                var hyphen = words[0].lastIndexOf("-", cut - 1)
                if (hyphen > 0 && hyphen < cut - 1)
                    cut = hyphen + 1
                line = words[0].slice(0, cut)
                rest = rest.slice(cut)
            } else {
                rest = words.slice(taken).join(" ")
            }
            head.push(line)
        }
        return { head: head, tail: rest }
    }

    Column {
        id: column
        width: parent.width
        AppText {
            objectName: "deviceNameHead"
            visible: label.layout.head.length > 0
            width: parent.width
            text: label.layout.head.join("\n")
            textStyle: label.textStyle
        }
        Row {
            spacing: label.gap
            AppText {
                id: tail
                objectName: "deviceNameText"
                width: Math.min(implicitWidth, Math.max(0, label.width - label.gap - markerText.implicitWidth))
                text: label.layout.tail
                textStyle: label.textStyle
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            AppText {
                id: markerText
                objectName: "deviceNameMarker"
                visible: label.marker !== ""
                text: label.marker
                textStyle: label.textStyle
            }
        }
    }
}
