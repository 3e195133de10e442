import QtQuick
import Plovera
import Plovera.Core

// The standard wide button: 45 high, corners of radius 10, no elevation, the text centred in
// "Inter" 600. Without a press handler it is drawn at half opacity and ignores taps.
Rectangle {
    id: button
    objectName: "customElevatedButton"
    property var pressHandler: null
    property string text
    property real buttonHeight: 45
    property real fontSize: 16
    property color backgroundColor: AppTheme.accentColor
    property color textColor: "white"
    readonly property bool active: typeof pressHandler === "function"

    // Without a press handler the button is disabled, also for screen readers.
    enabled: active
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (active) pressHandler()

    implicitWidth: parent ? parent.width : 200
    implicitHeight: buttonHeight
    radius: 10
    color: active ? backgroundColor : Qt.rgba(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a * 0.5)

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "black"
        opacity: area.pressed ? 0.12 : 0
    }
    Text {
        objectName: "buttonText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 16)
        elide: Text.ElideRight
        text: button.text
        color: button.textColor
        font.family: AppTheme.buttonFontFamily
        font.weight: 600
        font.pixelSize: button.fontSize
    }
    MouseArea {
        id: area
        objectName: "buttonArea"
        anchors.fill: parent
        enabled: button.active
        onClicked: button.pressHandler()
    }
}
