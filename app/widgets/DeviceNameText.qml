import QtQuick
import Plovera
import Plovera.Core

// A device's name on a card, with a marker such as "home_local" after it. The name wraps at word
// boundaries over at most `maximumLineCount` lines and is elided at its end; the marker is never
// cut: the last line leaves room for it. It stands right after a one-line name that leaves room,
// else on the next line, or at the end of the last line when the name fills every line.
Item {
    id: label
    property string name
    property string marker
    property int maximumLineCount: 1
    property var textStyle: AppTheme.bodyMedium
    // What the card reads: the name and its marker.
    readonly property string text: name + marker
    readonly property alias truncated: nameText.truncated
    readonly property real gap: marker === "" ? 0 : 4
    // Whether the marker follows a one-line name on its line, or sits at the end of the next one.
    readonly property bool markerBesideName: nameText.lineCount <= 1
                                             && nameText.contentWidth + gap + markerText.implicitWidth <= width
    implicitHeight: markerBesideName || nameText.lineCount >= maximumLineCount
                    ? nameText.height
                    : nameText.height + markerText.implicitHeight

    AppText {
        id: nameText
        objectName: "deviceNameText"
        width: parent.width
        text: label.name
        textStyle: label.textStyle
        wrapMode: Text.Wrap
        maximumLineCount: label.maximumLineCount
        elide: Text.ElideRight
        onLineLaidOut: function(line) {
            if (label.marker !== "" && line.number === label.maximumLineCount - 1)
                line.width = Math.max(0, label.width - label.gap - markerText.implicitWidth)
        }
    }
    AppText {
        id: markerText
        objectName: "deviceNameMarker"
        visible: label.marker !== ""
        text: label.marker
        textStyle: label.textStyle
        maximumLineCount: 1
        x: label.markerBesideName ? nameText.contentWidth + label.gap
           : (nameText.lineCount >= label.maximumLineCount ? label.width - implicitWidth : 0)
        y: label.markerBesideName ? 0
           : (nameText.lineCount >= label.maximumLineCount ? nameText.height - implicitHeight : nameText.height)
    }
}
