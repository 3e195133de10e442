import QtQuick
import Plovera
import Plovera.Core

// The back-and-title header of the account pages: the back arrow (only with `showBack`; hidden
// it takes no room), 32 of space, then the title in the medium title style, indented by `leftInset`.
Column {
    id: header
    objectName: "customBackButton"
    property string title
    property real leftInset: 24
    property bool showBack: true
    property var backHandler: null

    width: parent ? parent.width : implicitWidth

    Item {
        id: back
        objectName: "backArrow"
        visible: header.showBack
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("a11y_back")
        Accessible.onPressAction: header.backHandler ? header.backHandler() : Navigator.back()
        width: header.leftInset + 30
        height: visible ? 24 : 0
        TintedImage {
            x: header.leftInset
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 12
            asset: "assets/images/icon_back.png"
            tint: AppTheme.iconColor
        }
        MouseArea {
            objectName: "backArrowArea"
            anchors.fill: parent
            enabled: header.showBack
            onClicked: header.backHandler ? header.backHandler() : Navigator.back()
        }
    }
    Item { width: 1; height: 32 }
    AppText {
        objectName: "backTitle"
        x: header.leftInset
        width: header.width - header.leftInset * 2
        wrapMode: Text.Wrap
        text: header.title
        textStyle: AppTheme.titleMedium
    }
}
