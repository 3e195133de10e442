import QtQuick
import Plovera
import Plovera.Core

// The frame both service sheets share: a bottom sheet that cannot be dragged down but closes from
// its barrier, with rounded top corners of 24 and a header row of the title and a close cross.
BottomSheet {
    id: sheet
    property string title
    default property alias sheetContent: holder.data
    enableDrag: false
    isDismissible: true
    cornerRadius: 24

    Column {
        width: parent.width
        Item {
            x: 20
            width: parent.width - 40
            height: 32
            AppText {
                objectName: "sheetTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.title
                textStyle: AppTheme.headlineLarge
            }
            TintedImage {
                objectName: "sheetClose"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("a11y_close")
                Accessible.onPressAction: sheet.close()
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                width: 11
                height: 11
                asset: "assets/images/icon_close.png"
                tint: AppTheme.iconColor
                MouseArea { anchors.fill: parent; anchors.margins: -10; onClicked: sheet.close() }
            }
        }
        Item {
            id: holder
            width: parent.width
            height: childrenRect.height
        }
        // The bottom safe area.
        Item { width: 1; height: 34 }
    }
}
