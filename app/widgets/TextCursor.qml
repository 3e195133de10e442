import QtQuick
import Plovera
import Plovera.Core

// The text cursor of every entry: 2 wide in the theme's cursor colour (the accent), blinking while
// its field shows a cursor.
Rectangle {
    id: cursor
    objectName: "textCursor"
    // The field's cursorVisible.
    property bool shown: false
    width: 2
    color: AppTheme.cursorColor
    visible: shown && blink.on
    QtObject {
        id: blink
        property bool on: true
    }
    Timer {
        interval: 500
        repeat: true
        running: cursor.shown
        onRunningChanged: blink.on = true
        onTriggered: blink.on = !blink.on
    }
}
