import QtQuick
import Plovera
import Plovera.Core

// The title bar of a frameless desktop window: a drag area over the whole width (drag moves the
// window, a double click maximises or restores it) and the minimise and close buttons at the right.
// A window with the system's frame (Linux) keeps the system's title bar alone: there the bar is
// hidden and takes no room.
Item {
    id: bar
    objectName: "windowTitleBar"
    property var window: Window.window
    // Read when the bar stands in its window: a window's flags are set when it is made.
    property bool drawn: false
    function readFrame() { drawn = !!window && (window.flags & Qt.FramelessWindowHint) !== 0 }
    onWindowChanged: readFrame()
    Component.onCompleted: readFrame()
    visible: drawn
    implicitWidth: parent ? parent.width : 400
    implicitHeight: drawn ? 32 : 0

    MouseArea {
        id: drag
        objectName: "titleDragArea"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom; right: buttons.left }
        property point pressAt
        property bool moving: false
        onPressed: function(mouse) { pressAt = Qt.point(mouse.x, mouse.y); moving = false }
        onPositionChanged: function(mouse) {
            if (!moving && pressed && (Math.abs(mouse.x - pressAt.x) > 3 || Math.abs(mouse.y - pressAt.y) > 3)) {
                moving = true
                WindowFrame.startMove(bar.window)
            }
        }
        onDoubleClicked: WindowFrame.toggleMaximized(bar.window)
    }
    Row {
        id: buttons
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        TitleBarButton {
            objectName: "minimizeButton"
            onActivated: WindowFrame.minimize(bar.window)
        }
        TitleBarButton {
            objectName: "closeButton"
            closeButton: true
            onActivated: WindowFrame.close(bar.window)
        }
    }
}
