import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// "/scan_code": the camera looks for the new device's pairing code; its pairing URI can also be
// pasted. A scanned code and the "continue" button go to the wallet's URI handler. Without a camera
// the camera box says so.
Rectangle {
    id: page
    objectName: "scanCodeView"
    readonly property var controller: Registry.find("ScanCodeController")
    readonly property var scanner: controller ? controller.scanner : null
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        // The title stands at the left, after the back arrow, so that the link has room at the right.
        AppText {
            objectName: "scanTitle"
            anchors { left: parent.left; leftMargin: 46; right: manualLink.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
            elide: Text.ElideRight
            text: qsTr("scan")
            textStyle: AppTheme.headlineLarge
        }
        AppText {
            id: manualLink
            objectName: "manualLink"
            Accessible.role: Accessible.Link
            Accessible.onPressAction: if (page.controller) page.controller.openManual()
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: qsTr("scan_manual_auth")
            color: AppTheme.accentColor
            font.pixelSize: 16
            MouseArea {
                anchors { fill: parent; margins: -8 }
                cursorShape: Qt.PointingHandCursor
                onClicked: if (page.controller) page.controller.openManual()
            }
        }
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: page.width
            spacing: 12
            Rectangle {
                objectName: "cameraBox"
                width: parent.width
                height: 380
                color: "black"
                clip: true
                ScanPreview {
                    objectName: "cameraPreview"
                    anchors.fill: parent
                    visible: page.scanner && page.scanner.cameraAvailable
                    scanner: page.scanner
                    fitWidth: true
                }
                Column {
                    objectName: "noCamera"
                    visible: page.scanner && !page.scanner.cameraAvailable
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 32 }
                    spacing: 16
                    ScanIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        kind: "camera_off"
                        color: "#9e9e9e"
                        width: 48
                        height: 48
                    }
                    AppText {
                        objectName: "noCameraText"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: "white"
                        font.pixelSize: 15
                        text: page.controller ? page.controller.noCameraText : ""
                    }
                    CustomElevatedButton {
                        objectName: "noCameraManualButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, 240)
                        text: qsTr("scan_manual_auth")
                        pressHandler: function() { if (page.controller) page.controller.openManual() }
                    }
                }
            }
            AppText {
                x: 24
                width: parent.width - 48
                text: qsTr("scan_paste_addr")
                textStyle: AppTheme.headlineMedium
            }
            PasteArea {
                id: paste
                objectName: "pasteField"
                x: 24
                width: parent.width - 48
                hintText: "e.g. wc:sd79sdkncnjds"
                accessibleName: qsTr("scan_paste_addr")
                text: page.controller ? page.controller.pasteText : ""
                onEdited: function(value) { if (page.controller) page.controller.pasteText = value }
            }
            Item { width: 1; height: 8 }
            CustomElevatedButton {
                objectName: "continueButton"
                x: 24
                width: parent.width - 48
                text: qsTr("continue")
                pressHandler: function() { if (page.controller) page.controller.onTapConnect() }
            }
        }
    }
}
