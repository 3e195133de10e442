import QtQuick
import Plovera
import Plovera.Core

// A full-width text button of the developer pages: 50 high, one line cut with an ellipsis, in the
// accent colour; `outlined` draws the accent border of the test page's buttons.
Rectangle {
    id: button
    objectName: "debugButton"
    property string text
    property bool outlined: false
    signal clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    implicitWidth: parent ? parent.width : 300
    implicitHeight: 50
    radius: outlined ? 8 : 0
    color: area.pressed ? Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.12)
                        : "transparent"
    border.width: outlined ? 1 : 0
    border.color: AppTheme.accentColor

    Text {
        anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        text: button.text
        color: AppTheme.accentColor
        font.pixelSize: 15
        font.family: AppTheme.textFontFamily
    }
    MouseArea {
        id: area
        objectName: "debugButtonArea"
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
