import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The developer bridging page: each button runs one operation of the engine bridge or one call of
// the local engine API; results go to the debug output.
Rectangle {
    id: page
    objectName: "bridgingPage"
    color: "white"
    opacity: 0
    Component.onCompleted: { opacity = 1; controller.loadSdkVersion() }
    Behavior on opacity { NumberAnimation { duration: 300 * Ui.motion } }

    BridgingController { id: controller }

    DebugAppBar {
        id: appbar
        width: parent.width
    }
    Flickable {
        objectName: "bridgingList"
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: page.width
            Text {
                objectName: "bridgingTitle"
                width: parent.width
                height: 40
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: controller.title
                color: "#222222"
                font.pixelSize: 16
                font.family: AppTheme.textFontFamily
            }
            Repeater {
                model: controller.buttons
                DebugButton {
                    objectName: "bridge_" + modelData
                    width: column.width
                    text: modelData
                    onClicked: controller.press(modelData)
                }
            }
        }
    }
}
