import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// "/walletconnect": both WalletConnect roles on one device (developer page).
Rectangle {
    id: page
    objectName: "walletconnectView"
    readonly property var controller: Registry.find("WalletconnectController")
    color: "white"

    component SectionLabel: Text {
        width: parent ? parent.width : 300
        horizontalAlignment: Text.AlignHCenter
        color: "#666666"
        font.pixelSize: 13
        font.family: AppTheme.textFontFamily
    }

    DebugAppBar {
        id: appbar
        width: parent.width
        title: "Wallet Connect"
    }
    Flickable {
        objectName: "walletconnectList"
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 16
            width: page.width - 32
            spacing: 4
            DebugButton { objectName: "wc_any"; text: "Any"; onClicked: page.controller.any() }
            Text {
                objectName: "wcUri"
                width: parent.width
                wrapMode: Text.WrapAnywhere
                text: page.controller ? page.controller.uri : ""
                color: "#222222"
                font.pixelSize: 12
                font.family: AppTheme.textFontFamily
            }
            Rectangle {
                width: parent.width
                height: 44
                radius: 6
                color: "#f3f4f8"
                border.color: uriField.activeFocus ? AppTheme.accentColor : "#d8dae3"
                TextField {
                    id: uriField
                    objectName: "wcUriInput"
                    anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                    background: null
                    color: "#222222"
                    placeholderText: "e.g. wc:sd79sdkncnjds"
                    placeholderTextColor: "#9a9cab"
                    font.pixelSize: 14
                    font.family: AppTheme.textFontFamily
                    selectByMouse: true
                    onTextChanged: if (page.controller) page.controller.uriInput = text
                }
            }
            DebugButton { objectName: "wc_refresh"; text: "Refresh"; onClicked: page.controller.refresh() }
            DebugButton { objectName: "wc_copy"; text: "Copy"; onClicked: page.controller.copy() }
            DebugButton { objectName: "wc_showQr"; text: "Show QR"; onClicked: page.controller.showUriByQr() }
            DebugButton { objectName: "wc_kill"; text: "Kill"; onClicked: page.controller.killSession() }
            SectionLabel { text: "------ Wallet ------" }
            DebugButton { objectName: "wc_connect"; text: "Connect"; onClicked: page.controller.connectWallet() }
            DebugButton { objectName: "wc_scan"; text: "Scan"; onClicked: page.controller.scan() }
            SectionLabel { text: "------ dApp Action ------" }
            DebugButton {
                objectName: "wc_getActiveSessions"
                text: "getActiveSessions"
                onClicked: page.controller.getActiveSessions()
            }
            DebugButton { objectName: "wc_auth"; text: "auth"; onClicked: page.controller.auth() }
            DebugButton { objectName: "wc_signDirect"; text: "signDirect"; onClicked: page.controller.signDirect() }
        }
    }

    Popup {
        id: qrDialog
        objectName: "wcQrDialog"
        property string uri
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        background: null
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        contentItem: Loader {
            objectName: "wcQrLoader"
            active: qrDialog.visible
            source: "DebugQrBox.qml"
            onLoaded: item.text = Qt.binding(function() { return qrDialog.uri })
        }
    }
    Connections {
        target: page.controller
        function onQrRequested(uri) {
            qrDialog.uri = uri
            qrDialog.open()
        }
    }
}
