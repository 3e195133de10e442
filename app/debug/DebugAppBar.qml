import QtQuick
import Plovera
import Plovera.Core

// The app bar of the white developer pages: back arrow (pops the page) and the centred title, drawn
// dark on white in either theme.
Rectangle {
    id: bar
    objectName: "debugAppBar"
    property string title
    implicitWidth: parent ? parent.width : 375
    implicitHeight: 56
    color: "white"

    Item {
        id: leading
        width: 46
        height: parent.height
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("a11y_back")
        Accessible.onPressAction: Navigator.back()
        TintedImage {
            anchors.centerIn: parent
            width: 6
            height: 12
            asset: "assets/images/icon_back.png"
            tint: "#222222"
        }
        MouseArea {
            objectName: "debugBack"
            anchors.fill: parent
            onClicked: Navigator.back()
        }
    }
    Text {
        objectName: "debugTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * leading.width)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        text: bar.title
        color: "#222222"
        font.pixelSize: 18
        font.weight: Font.DemiBold
        font.family: AppTheme.textFontFamily
    }
}
