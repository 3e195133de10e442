import QtQuick
import Plovera
import Plovera.Core

// The page app bar: 56 high, full width, back arrow in a 46-wide leading slot (pops the current
// route, no hover or splash), title in the large headline style, page background, no shadow.
Rectangle {
    id: bar
    objectName: "customAppbar"
    property string title
    // Replaces the default pop when set.
    property var backHandler: null

    implicitWidth: parent ? parent.width : 375
    implicitHeight: 56
    color: AppTheme.scaffoldBackground

    Item {
        id: leading
        width: 46
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("a11y_back")
        Accessible.onPressAction: bar.backHandler ? bar.backHandler() : Navigator.back()
        height: parent.height
        TintedImage {
            anchors.centerIn: parent
            width: 6
            height: 12
            asset: "assets/images/icon_back.png"
            tint: AppTheme.iconColor
        }
        MouseArea {
            objectName: "appbarBack"
            anchors.fill: parent
            onClicked: bar.backHandler ? bar.backHandler() : Navigator.back()
        }
    }
    AppText {
        objectName: "appbarTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * leading.width)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        text: bar.title
        textStyle: AppTheme.headlineLarge
    }
}
