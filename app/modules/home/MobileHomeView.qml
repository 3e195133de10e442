import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// "/dashboard" on phones: the connect button with its protection line, the pinned services, the
// device grid, and the drawer with the account card, the settings entries, the version line and
// the legal links.
Rectangle {
    id: page
    objectName: "mobileHomeView"
    readonly property var controller: Registry.find("MobileHomeController")
    readonly property var vpn: controller ? controller.vpn : null
    readonly property bool connected: vpn ? vpn.connected : false
    color: AppTheme.scaffoldBackground

    Component.onCompleted: if (controller) controller.homeBuilt()

    function statusImage(dark, image) {
        return image
    }
    function withAlpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }

    component SettingEntry: Item {
        id: entry
        property string icon
        property string label
        signal tapped()
        width: parent ? parent.width : 260
        height: 52
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: tapped()
        TintedImage {
            id: entryIcon
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            width: 20
            height: 20
            asset: entry.icon
            tint: AppTheme.iconColor
        }
        AppText {
            anchors { left: entryIcon.right; leftMargin: 12; right: chevron.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            text: entry.label
            elide: Text.ElideRight
            textStyle: AppTheme.headlineMedium
        }
        TintedImage {
            id: chevron
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: 6
            height: 12
            asset: "assets/images/icon_right.png"
            tint: AppTheme.iconColor
        }
        MouseArea { anchors.fill: parent; onClicked: entry.tapped() }
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 260
        height: 1
        color: page.withAlpha(AppTheme.iconColor, 0.08)
    }

    // 1. Header.
    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 48; leftMargin: 20; rightMargin: 20 }
        height: 34
        TintedImage {
            objectName: "homeAvatar"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("a11y_open_menu")
            Accessible.onPressAction: drawer.open()
            width: 28
            height: 28
            asset: "assets/images/icon_head_def.png"
            tint: AppTheme.iconColor
            MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: drawer.open() }
        }
        TintedImage {
            objectName: "homeLogo"
            anchors.centerIn: parent
            height: 28
            width: 120
            asset: AppTheme.isDark ? "assets/images/logo_plovera_white.png" : "assets/images/logo_plovera_black.png"
        }
        Item {
            objectName: "homeMoreBox"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: qsTr("a11y_more")
            Accessible.onPressAction: moreArea.clicked(null)
            width: 34
            height: 34
            visible: page.controller ? page.controller.hasAccounts : false
            TintedImage {
                id: moreIcon
                objectName: "homeMore"
                anchors.centerIn: parent
                width: 14
                height: 14
                asset: "assets/images/icon_bar_more.png"
                tint: AppTheme.iconColor
            }
            MouseArea {
                id: moreArea
                anchors.fill: parent
                onClicked: {
                    const p = moreIcon.mapToItem(null, 0, 0)
                    moreMenu.anchorRect = Qt.rect(p.x, p.y, moreIcon.width, moreIcon.height)
                    moreMenu.left = page.width - 100
                    moreMenu.open()
                }
            }
        }
    }

    // The header menu: one entry, the scan page.
    DropDownMenuRoute {
        id: moreMenu
        menuWidth: 90
        menuHeight: 48
        Rectangle {
            objectName: "scanEntry"
            width: 90
            height: 48
            Accessible.role: Accessible.MenuItem
            Accessible.name: qsTr("scan")
            Accessible.onPressAction: {
                moreMenu.close()
                page.controller.openScan()
            }
            radius: 8
            color: AppTheme.backgroundColor
            Row {
                anchors.centerIn: parent
                spacing: 8
                TintedImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    asset: "assets/images/icon_scan.png"
                    tint: AppTheme.iconColor
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("scan")
                    textStyle: AppTheme.headlineSmall
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    moreMenu.close()
                    page.controller.openScan()
                }
            }
        }
    }

    Column {
        id: top
        anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 32; leftMargin: 20; rightMargin: 20 }
        // 2. The connect image; 3. the protection line.
        Image {
            objectName: "connectButton"
            anchors.horizontalCenter: parent.horizontalCenter
            Accessible.role: Accessible.Button
            Accessible.name: page.connected ? qsTr("a11y_disconnect") : qsTr("a11y_connect")
            Accessible.onPressAction: page.controller.controlVPN()
            width: 79
            height: 44
            sourceSize.width: Math.round(width * Screen.devicePixelRatio)
            sourceSize.height: Math.round(height * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            smooth: true
            readonly property string asset: page.vpn ? page.statusImage(AppTheme.isDark, page.vpn.statusImage) : ""
            source: asset === "" ? "" : Ui.asset(asset)
            MouseArea { anchors.fill: parent; onClicked: page.controller.controlVPN() }
        }
        Item { width: 1; height: 16 }
        AppText {
            objectName: "connectStatusText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.connected ? qsTr("home_connect_protected") : qsTr("home_connect_not_private")
            textStyle: AppTheme.headlineMedium
        }
        Item { width: 1; height: 32 }
        // 4. The pinned services.
        AppText {
            text: qsTr("home_service")
            textStyle: AppTheme.headlineLarge
        }
        Item { width: 1; height: 20 }
        ListView {
            id: serviceRow
            objectName: "serviceRow"
            width: parent.width
            height: 112
            orientation: ListView.Horizontal
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: page.controller ? page.controller.homeServices.length + 1 : 1
            delegate: Item {
                id: tile
                required property int index
                readonly property bool isPin: !page.controller || index >= page.controller.homeServices.length
                readonly property var service: isPin ? null : page.controller.homeServices[index]
                objectName: isPin ? "pinTile" : "serviceTile"
                width: 72 + (index > 0 ? 6 : 0) + 6
                Accessible.role: Accessible.Button
                Accessible.name: isPin ? qsTr("home_pin") : (service && service.name ? service.name : "")
                Accessible.onPressAction: tileArea.clicked(null)
                height: 112
                Item {
                    x: tile.index > 0 ? 6 : 0
                    width: 72
                    height: parent.height
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 56
                        height: 56
                        radius: 16
                        color: tile.isPin ? "transparent" : AppTheme.backgroundColor
                        TintedImage {
                            anchors.centerIn: parent
                            visible: !tile.isPin
                            width: 23
                            height: 23
                            asset: tile.service ? tile.service.icon : ""
                        }
                        TintedImage {
                            anchors.fill: parent
                            visible: tile.isPin
                            asset: AppTheme.isDark ? "assets/images/icon_service_pin_dark_m.png" : "assets/images/icon_service_pin_white_m.png"
                        }
                    }
                    AppText {
                        objectName: "tileCaption"
                        y: 62
                        width: 72
                        height: 38
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: tile.isPin ? qsTr("home_pin") : (tile.service && tile.service.name ? tile.service.name : "")
                        textStyle: AppTheme.bodySmall
                    }
                    MouseArea {
                        id: tileArea
                        anchors.fill: parent
                        onClicked: {
                            if (tile.isPin) {
                                serviceList.open()
                                page.controller.loadServices()
                            } else {
                                serviceDetail.show(tile.service)
                            }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 6 }
        AppText {
            text: qsTr("home_device")
            textStyle: AppTheme.headlineLarge
        }
        Item { width: 1; height: 20 }
    }

    // 5. The device grid, taking the rest of the screen.
    Flickable {
        id: devices
        objectName: "deviceGrid"
        anchors { left: parent.left; right: parent.right; top: top.bottom; bottom: parent.bottom; leftMargin: 20; rightMargin: 20 }
        clip: true
        contentHeight: Math.max(height + 1, deviceColumn.height + 16)
        boundsBehavior: Flickable.DragAndOvershootBounds
        Column {
            id: deviceColumn
            width: devices.width
            spacing: 15
            Grid {
                id: grid
                readonly property int cols: page.controller ? page.controller.deviceColumns : 2
                columns: cols
                spacing: 15
                Repeater {
                    model: page.controller ? page.controller.shownDevices : []
                    delegate: Rectangle {
                        id: deviceTile
                        required property var modelData
                        required property int index
                        objectName: "deviceTile"
                        width: (devices.width - 15 * (grid.cols - 1)) / grid.cols
                        // Read as one item: the name, the address and whether the device is online.
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.name + (index === 0 ? " " + qsTr("home_local") : "") + ", "
                                         + modelData.ipaddress + ", "
                                         + (modelData.online ? qsTr("a11y_online") : qsTr("a11y_offline"))
                        height: 104
                        radius: 16
                        color: AppTheme.backgroundColor
                        // One line above the badge: a long name is elided at its end, the marker stays.
                        DeviceNameText {
                            objectName: "deviceName"
                            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
                            name: deviceTile.modelData.name
                            marker: deviceTile.index === 0 ? qsTr("home_local") : ""
                            textStyle: AppTheme.headlineMedium
                        }
                        AppText {
                            objectName: "deviceAddress"
                            anchors { left: parent.left; right: badge.left; bottom: parent.bottom; margins: 14; rightMargin: 4 }
                            text: deviceTile.modelData.ipaddress
                            elide: Text.ElideRight
                            textStyle: AppTheme.bodySmall
                        }
                        Rectangle {
                            id: badge
                            anchors { right: parent.right; bottom: parent.bottom; margins: 10 }
                            width: 50
                            height: 50
                            radius: 25
                            color: deviceTile.modelData.online ? page.withAlpha(AppTheme.accentColor, 0.12) : AppTheme.scaffoldBackground
                            TintedImage {
                                anchors.centerIn: parent
                                width: 20
                                height: 20
                                asset: deviceTile.modelData.icon
                                tint: deviceTile.modelData.online ? page.withAlpha(AppTheme.iconColor, 0.8)
                                      : (AppTheme.isDark ? Qt.rgba(1, 1, 1, 0.1) : "white")
                            }
                            Rectangle {
                                anchors { right: parent.right; bottom: parent.bottom }
                                width: 16
                                height: 16
                                radius: 8
                                color: AppTheme.backgroundColor
                                Rectangle {
                                    objectName: "deviceDot"
                                    anchors.centerIn: parent
                                    width: 10
                                    height: 10
                                    radius: 5
                                    color: deviceTile.modelData.online ? "#3EAE7F"
                                           : (AppTheme.isDark ? page.withAlpha(AppTheme.iconColor, 0.3) : "#CED4DA")
                                }
                            }
                        }
                    }
                }
            }
            Row {
                objectName: "moreDevices"
                anchors.horizontalCenter: parent.horizontalCenter
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("home_more")
                Accessible.onPressAction: page.controller.expandDevices()
                visible: page.controller ? page.controller.showMoreDevices : false
                spacing: 6
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("home_more")
                    opacity: 0.3
                    textStyle: AppTheme.bodySmall
                }
                TintedImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 4
                    asset: "assets/images/icon_down.png"
                    tint: AppTheme.iconColor
                    opacity: 0.3
                }
                TapHandler { onTapped: page.controller.expandDevices() }
            }
        }
    }

    ServiceListBottomSheet { id: serviceList }
    ServiceDetailBottomSheet { id: serviceDetail }

    Drawer {
        id: drawer
        objectName: "homeDrawer"
        edge: Qt.LeftEdge
        width: Math.min(page.width * 0.8, 320)
        height: page.height
        dragMargin: 0
        background: Rectangle { color: AppTheme.scaffoldBackground }
        Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
        // The style's slide, at once when the views' animations are instant.
        enter: Transition { SmoothedAnimation { velocity: 5; duration: Ui.instantAnimations ? 0 : -1 } }
        exit: Transition { SmoothedAnimation { velocity: 5; duration: Ui.instantAnimations ? 0 : -1 } }

        // Closes the drawer, then runs the controller's action of that name.
        function go(action) {
            drawer.close()
            page.controller[action]()
        }

        Item {
            anchors { fill: parent; leftMargin: 20; rightMargin: 20 }
            Column {
                id: entries
                anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 60 }
                spacing: 0
                Item {
                    objectName: "drawerAccountCard"
                    width: parent.width
                    height: 80
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("a11y_account") + " " + (page.controller ? page.controller.shortAddressText : "")
                    Accessible.onPressAction: drawer.go("openUserAccount")
                    TintedImage {
                        id: userIcon
                        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
                        width: 50
                        height: 50
                        asset: "assets/images/icon_user_def.png"
                    }
                    AppText {
                        objectName: "drawerAddress"
                        anchors { left: userIcon.right; leftMargin: 12; right: accountChevron.left; verticalCenter: parent.verticalCenter }
                        text: page.controller ? page.controller.shortAddressText : ""
                        elide: Text.ElideRight
                        textStyle: AppTheme.headlineLarge
                    }
                    TintedImage {
                        id: accountChevron
                        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                        width: 6
                        height: 12
                        asset: "assets/images/icon_right.png"
                        tint: AppTheme.iconColor
                    }
                    MouseArea { anchors.fill: parent; onClicked: drawer.go("openUserAccount") }
                }
                Divider {}
                SettingEntry {
                    objectName: "drawerGeneral"
                    icon: "assets/images/icon_draw_universal.png"
                    label: qsTr("home_universal")
                    onTapped: drawer.go("openGeneral")
                }
                SettingEntry {
                    objectName: "drawerDiagnosis"
                    icon: "assets/images/icon_draw_diagnosis.png"
                    label: qsTr("home_diagnosis")
                    onTapped: drawer.go("openDiagnosis")
                }
                SettingEntry {
                    objectName: "drawerFeedback"
                    icon: "assets/images/icon_draw_feedback.png"
                    label: qsTr("home_feedback")
                    onTapped: drawer.go("openFeedbackMail")
                }
                SettingEntry {
                    objectName: "drawerFaq"
                    icon: "assets/images/icon_draw_faq.png"
                    label: qsTr("home_faq")
                    onTapped: drawer.go("openFaqPage")
                }
                Divider { objectName: "drawerConsoleDivider" }
                SettingEntry {
                    objectName: "drawerConsole"
                    visible: page.controller ? page.controller.isMainDevice : false
                    icon: "assets/images/icon_draw_console.png"
                    label: qsTr("home_console")
                    onTapped: drawer.go("openConsole")
                }
            }
            Column {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 34 }
                spacing: 12
                AppText {
                    objectName: "versionLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    Accessible.role: Accessible.Button
                    Accessible.onPressAction: page.controller.sendLogs()
                    text: qsTr("home_version") + " " + (page.controller ? page.controller.appVersion + "(" + page.controller.appBuildNumber + ")" : "")
                    textStyle: AppTheme.bodySmall
                    MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: page.controller.sendLogs() }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    AppText {
                        objectName: "termsLink"
                        Accessible.role: Accessible.Link
                        Accessible.onPressAction: page.controller.openTermsOfService()
                        text: qsTr("terms_service")
                        color: AppTheme.accentColor
                        font.pixelSize: 12
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.controller.openTermsOfService() }
                    }
                    AppText {
                        text: qsTr("and")
                        font.pixelSize: 12
                        textStyle: AppTheme.bodySmall
                    }
                    AppText {
                        objectName: "privacyLink"
                        Accessible.role: Accessible.Link
                        Accessible.onPressAction: page.controller.openPrivacyPolicy()
                        text: qsTr("privacy_policy")
                        color: AppTheme.accentColor
                        font.pixelSize: 12
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.controller.openPrivacyPolicy() }
                    }
                }
                AppText {
                    objectName: "ownerNotice"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: page.controller ? page.controller.ownerNotice : ""
                    opacity: 0.5
                    font.pixelSize: 11
                    textStyle: AppTheme.bodySmall
                }
            }
        }
    }
}
