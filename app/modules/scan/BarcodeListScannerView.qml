import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// "/sacn": a black full-screen camera scanner. It closes with the first code it reads; the bar
// along the bottom holds the torch, start/stop and camera buttons. Without a camera it says so and
// takes a pasted text instead.
Rectangle {
    id: page
    objectName: "barcodeScannerView"
    // The opening's result holder (`BarcodeListScannerWithController.scan()` passes it).
    property var session: null
    readonly property alias controller: scan
    readonly property bool hasCamera: scan.scanner.cameraAvailable
    color: "black"

    BarcodeListScannerWithController {
        id: scan
        session: page.session
    }

    ScanPreview {
        objectName: "scannerPreview"
        anchors.fill: parent
        visible: page.hasCamera
        scanner: scan.scanner
        fitWidth: false
    }

    Item {
        objectName: "scannerBack"
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("a11y_back")
        Accessible.onPressAction: Navigator.back()
        width: 48
        height: 48
        anchors { left: parent.left; top: parent.top; leftMargin: 8; topMargin: 8 }
        TintedImage {
            anchors.centerIn: parent
            width: 9
            height: 18
            asset: "assets/images/icon_back.png"
            tint: "white"
        }
        MouseArea { anchors.fill: parent; onClicked: Navigator.back() }
    }

    Column {
        objectName: "scannerNoCamera"
        visible: !page.hasCamera
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 24 }
        spacing: 16
        ScanIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "camera_off"
            color: "#9e9e9e"
            width: 48
            height: 48
        }
        AppText {
            objectName: "scannerNoCameraText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 15
            text: scan.noCameraText
        }
        AppText {
            text: qsTr("scan_paste_addr")
            color: "white"
            font.pixelSize: 16
        }
        PasteArea {
            id: paste
            objectName: "scannerPasteField"
            width: parent.width
            hintText: "e.g. wc:sd79sdkncnjds"
        }
        CustomElevatedButton {
            objectName: "scannerContinue"
            width: parent.width
            text: qsTr("continue")
            pressHandler: function() { scan.submitText(paste.text) }
        }
    }

    Rectangle {
        objectName: "scannerBar"
        visible: page.hasCamera
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 100
        color: Qt.rgba(0, 0, 0, 0.4)
        Row {
            id: bar
            anchors.fill: parent
            readonly property real gap: (width - torch.width - startStop.width - label.width - camera.width) / 5
            leftPadding: gap
            spacing: gap
            ScanIcon {
                id: torch
                objectName: "torchButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                kind: scan.scanner.torchOn ? "flash_on" : "flash_off"
                color: scan.scanner.torchOn ? "yellow" : "grey"
                MouseArea { anchors { fill: parent; margins: -8 } onClicked: scan.toggleTorch() }
            }
            ScanIcon {
                id: startStop
                objectName: "startStopButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                kind: scan.running ? "stop" : "play"
                color: "white"
                MouseArea { anchors { fill: parent; margins: -8 } onClicked: scan.startOrStop() }
            }
            Item {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, page.width - 200)
                height: 50
                AppText {
                    objectName: "scanSomething"
                    anchors.centerIn: parent
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 8
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: "Scan something!"
                    color: "white"
                    font.pixelSize: AppTheme.headlineMedium.size
                    font.weight: AppTheme.headlineMedium.weight
                }
            }
            ScanIcon {
                id: camera
                objectName: "cameraButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                kind: scan.scanner.frontFacing ? "camera_front" : "camera_rear"
                color: "white"
                MouseArea { anchors { fill: parent; margins: -8 } onClicked: scan.switchCamera() }
            }
        }
    }
}
