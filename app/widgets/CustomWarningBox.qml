import QtQuick
import Plovera
import Plovera.Core

// A warning: thin border, corners of radius 10, a warning icon (16 wide) and the text in the small
// body style, wrapping.
Rectangle {
    id: box
    objectName: "customWarningBox"
    property string text
    implicitWidth: parent ? parent.width : 300
    implicitHeight: Math.max(label.implicitHeight, 16) + 20
    radius: 10
    color: "transparent"
    border.width: 1
    border.color: "#FFB020"

    TintedImage {
        id: icon
        x: 10
        y: 10 + Math.max(0, (metrics.height - 16) / 2)
        width: 16
        height: 16
        asset: "assets/images/icon_warning.png"
    }
    FontMetrics { id: metrics; font: label.font }
    AppText {
        id: label
        objectName: "warningText"
        anchors { left: icon.right; leftMargin: 8; right: parent.right; rightMargin: 10; top: parent.top; topMargin: 10 }
        wrapMode: Text.Wrap
        text: box.text
        textStyle: AppTheme.bodySmall
    }
}
