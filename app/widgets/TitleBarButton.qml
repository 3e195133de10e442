import QtQuick
import Plovera
import Plovera.Core

// A window button of the title bar: a glyph in the icon colour at 80 %, hover and pressed
// backgrounds, and for the close button white on red.
Rectangle {
    id: button
    property bool closeButton: false
    signal activated()
    Accessible.role: Accessible.Button
    Accessible.name: closeButton ? qsTr("a11y_close") : qsTr("a11y_minimise")
    Accessible.onPressAction: activated()
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    readonly property color glyphColor: closeButton && (hovered || pressed) ? "white"
        : Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.8)

    width: 46
    height: parent ? parent.height : 32
    color: closeButton ? (pressed ? "#B71C1C" : hovered ? "#D32F2F" : "transparent")
                       : Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, pressed ? 0.2 : hovered ? 0.08 : 0)

    Item {
        anchors.centerIn: parent
        width: 10
        height: 10
        Rectangle {
            visible: !button.closeButton
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 1
            color: button.glyphColor
        }
        Repeater {
            model: button.closeButton ? [45, -45] : []
            Rectangle {
                anchors.centerIn: parent
                width: 13
                height: 1.2
                rotation: modelData
                antialiasing: true
                color: button.glyphColor
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.activated()
    }
}
