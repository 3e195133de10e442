import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// The desktop home tab: the connect card, the pinned services row (with the pin tile that opens
// the service tab) and the devices row, own device first. Both rows scroll sideways, also by the
// mouse wheel. Without a registered home controller (the frame registers it) nothing is shown but
// the not-found text.
Item {
    id: page
    objectName: "pcHomeView"
    readonly property var controller: Registry.find("PcHomeController")
    readonly property var vpn: controller ? controller.vpnController : null
    readonly property color cardColor: AppTheme.backgroundColor

    // A wheel turn over a sideways row moves it by the turn's pixels (no animation).
    function wheel(row, event) {
        const pixels = Ui.wheelPixels(event.pixelDelta.y, event.angleDelta.y)
        row.contentX = page.controller.wheelOffset(row.contentX, pixels, row.originX, row.contentWidth - row.width)
    }
    function faded(alpha) {
        return Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, alpha)
    }

    AppText {
        objectName: "pcHomeNoController"
        visible: !page.controller
        anchors.centerIn: parent
        text: "Not found page"
        textStyle: AppTheme.headlineSmall
    }

    Flickable {
        id: scroller
        visible: !!page.controller
        anchors.fill: parent
        contentHeight: content.height + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            x: 24
            y: 12
            width: scroller.width - 48
            spacing: 12

            Rectangle {
                id: connectCard
                objectName: "connectCard"
                width: parent.width
                height: 125
                radius: 12
                color: page.cardColor
                Row {
                    anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
                    spacing: 20
                    TintedImage {
                        id: statusImage
                        objectName: "connectImage"
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.role: Accessible.Button
                        Accessible.name: page.vpn && page.vpn.connected ? qsTr("a11y_disconnect") : qsTr("a11y_connect")
                        Accessible.onPressAction: if (page.controller) page.controller.toggleConnect()
                        width: 56
                        height: 30
                        asset: page.vpn ? page.vpn.statusImage : ""
                        MouseArea {
                            objectName: "connectButton"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (page.controller) page.controller.toggleConnect()
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        AppText {
                            objectName: "connectStatusText"
                            text: page.vpn ? page.vpn.statusText : ""
                            textStyle: AppTheme.headlineLarge
                        }
                        AppText {
                            objectName: "connectPrivacyText"
                            text: page.vpn && page.vpn.connected ? qsTr("home_connect_protected")
                                                                 : qsTr("home_connect_not_private")
                            textStyle: AppTheme.bodyMedium
                        }
                    }
                }
            }

            AppText {
                text: qsTr("home_service")
                textStyle: AppTheme.headlineMedium
            }
            ListView {
                id: serviceRow
                objectName: "serviceRow"
                width: parent.width
                height: 124
                orientation: ListView.Horizontal
                spacing: 12
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: page.controller ? page.controller.homeServices : []
                delegate: Rectangle {
                    objectName: "serviceTile" + index
                    width: 80
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name || ""
                    Accessible.onPressAction: page.controller.openHomeService(index)
                    height: 80
                    radius: 10
                    color: page.cardColor
                    TintedImage {
                        x: (parent.width - width) / 2
                        y: 12
                        width: 27
                        height: 27
                        asset: "assets/images/service_" + String(modelData.protocol || "").toLowerCase() + ".png"
                    }
                    AppText {
                        objectName: "serviceName" + index
                        x: 4
                        y: 44
                        width: 72
                        height: 32
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: modelData.name || ""
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        textStyle: AppTheme.bodySmall
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.controller.openHomeService(index)
                    }
                }
                footer: Item {
                    width: pinTile.width + (serviceRow.count > 0 ? serviceRow.spacing : 0)
                    height: 80
                    Rectangle {
                        id: pinTile
                        objectName: "pinTile"
                        x: serviceRow.count > 0 ? serviceRow.spacing : 0
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("home_pin")
                        Accessible.onPressAction: DesktopTabs.toServiceList()
                        width: 80
                        height: 80
                        radius: 10
                        color: page.cardColor
                        TintedImage {
                            anchors.fill: parent
                            asset: AppTheme.isDark ? "assets/images/icon_service_pin_dark_pc.png"
                                                   : "assets/images/icon_service_pin_white_pc.png"
                        }
                        AppText {
                            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 8 }
                            text: qsTr("home_pin")
                            textStyle: AppTheme.bodySmall
                        }
                        MouseArea {
                            objectName: "pinTileArea"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: DesktopTabs.toServiceList()
                        }
                    }
                }
                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: function(event) { page.wheel(serviceRow, event) }
                }
            }

            AppText {
                text: qsTr("home_device")
                textStyle: AppTheme.headlineMedium
            }
            ListView {
                id: deviceRow
                objectName: "deviceRow"
                width: parent.width
                height: 150
                orientation: ListView.Horizontal
                spacing: 12
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: page.controller ? page.controller.deviceList : []
                delegate: Rectangle {
                    id: tile
                    objectName: "deviceTile" + index
                    readonly property bool online: modelData.active === 1
                    width: 140
                    // Read as one item: the name, the address and whether the device is online.
                    Accessible.role: Accessible.ListItem
                    Accessible.name: (modelData.name || "") + (index === 0 ? " " + qsTr("home_local") : "") + ", "
                                     + (modelData.ipaddress || "") + ", "
                                     + (online ? qsTr("a11y_online") : qsTr("a11y_offline"))
                    height: 150
                    radius: 12
                    color: page.cardColor
                    // Two lines broken between words, elided at the end; the marker stays.
                    DeviceNameText {
                        id: deviceName
                        objectName: "deviceName" + index
                        x: 14
                        y: 16
                        width: parent.width - 28
                        height: implicitHeight
                        name: modelData.name || ""
                        marker: index === 0 ? qsTr("home_local") : ""
                        maximumLineCount: 2
                        textStyle: AppTheme.headlineSmall
                        MouseArea {
                            id: nameHover
                            anchors.fill: parent
                            hoverEnabled: true
                            acceptedButtons: Qt.NoButton
                        }
                        ToolTip.visible: nameHover.containsMouse
                        ToolTip.delay: 1000
                        ToolTip.text: (modelData.name || "") + (index === 0 ? " " + qsTr("home_local") : "")
                    }
                    AppText {
                        objectName: "deviceIp" + index
                        x: 14
                        anchors.top: deviceName.bottom
                        anchors.topMargin: 6
                        width: parent.width - 28
                        text: modelData.ipaddress || ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: AppTheme.bodySmall
                    }
                    Rectangle {
                        objectName: "deviceBadge" + index
                        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
                        width: 34
                        height: 34
                        radius: 17
                        color: AppTheme.scaffoldBackground
                        TintedImage {
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            asset: Ui.deviceIcon(modelData.platform)
                            tint: page.faded(tile.online ? 0.8 : 0.1)
                        }
                        Rectangle {
                            objectName: "deviceDot" + index
                            anchors { right: parent.right; bottom: parent.bottom }
                            width: 9
                            height: 9
                            radius: 4.5
                            color: tile.online ? "#3EAE7F" : page.faded(0.3)
                            border.width: 1
                            border.color: AppTheme.scaffoldBackground
                        }
                    }
                }
                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: function(event) { page.wheel(deviceRow, event) }
                }
            }
        }
    }
}
