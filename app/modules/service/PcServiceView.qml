import QtQuick
import Plovera
import Plovera.Core

// The desktop service tab: the network's services as a table with a pin check box per row and an
// open link, or, when the network had no services as the tab was built, how services are added
// through the management console. The lists belong to the desktop home controller.
Item {
    id: page
    objectName: "pcServiceView"
    readonly property var controller: Registry.find("PcHomeController")
    // Table or empty state, decided once when the tab is built.
    property bool tableShown: false
    readonly property var columns: [
        { key: "service_name", width: 130 },
        { key: "service_type", width: 80 },
        { key: "service_ip_domain", width: 182 },
        { key: "service_status", width: 92 }
    ]
    readonly property color lineColor: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.1)

    Component.onCompleted: {
        if (!controller)
            return
        tableShown = controller.networkServices.length > 0
        controller.serviceTabOpened()
    }

    AppText {
        id: title
        objectName: "serviceTitle"
        x: 24
        y: 12
        text: qsTr("home_service")
        textStyle: AppTheme.headlineLarge
    }

    Rectangle {
        id: table
        objectName: "serviceTable"
        visible: page.tableShown
        anchors { left: parent.left; right: parent.right; top: title.bottom; leftMargin: 24; rightMargin: 24; topMargin: 16 }
        height: 448
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: page.lineColor
        clip: true

        Row {
            id: header
            objectName: "serviceHeader"
            x: 1
            y: 1
            height: 40
            Item { width: 58; height: 40 }
            Repeater {
                model: page.columns
                delegate: Row {
                    height: 40
                    TintedImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 22
                        asset: "assets/images/icon_head_divider.png"
                    }
                    AppText {
                        width: modelData.width
                        leftPadding: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr(modelData.key)
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                }
            }
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: header.bottom }
            height: 1
            color: page.lineColor
        }
        ListView {
            id: rows
            objectName: "serviceRows"
            anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom; topMargin: 1; leftMargin: 1; rightMargin: 1; bottomMargin: 1 }
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: page.controller ? page.controller.networkServices : []
            delegate: Item {
                id: row
                objectName: "serviceRow" + index
                Accessible.role: Accessible.Row
                Accessible.name: modelData.name || ""
                // Recomputed whenever the pinned list is replaced (every pin change replaces it).
                readonly property bool pinned: {
                    page.controller.homeServices
                    return page.controller.isHomeService(index)
                }
                width: rows.width
                height: 69
                Row {
                    height: 68
                    Item {
                        width: 59
                        height: 68
                        TintedImage {
                            objectName: "pinBox" + index
                            anchors.centerIn: parent
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: qsTr("home_pin") + " " + (modelData.name || "")
                            Accessible.checkable: true
                            Accessible.checked: row.pinned
                            Accessible.onToggleAction: page.controller.togglePin(index)
                            Accessible.onPressAction: page.controller.togglePin(index)
                            width: 15
                            height: 15
                            asset: row.pinned ? "assets/images/icon_service_choose.png" : "assets/images/icon_service_no_choose.png"
                            tint: row.pinned || AppTheme.isDark ? "transparent" : "black"
                        }
                        MouseArea {
                            objectName: "pinBoxArea" + index
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.controller.togglePin(index)
                        }
                    }
                    AppText {
                        objectName: "serviceName" + index
                        width: 131
                        leftPadding: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name || ""
                        elide: Text.ElideRight
                    }
                    AppText {
                        width: 81
                        leftPadding: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.protocol || ""
                        elide: Text.ElideRight
                    }
                    AppText {
                        objectName: "serviceAddress" + index
                        width: 183
                        leftPadding: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.controller.networkServiceAddress(index)
                        elide: Text.ElideRight
                    }
                    Item {
                        width: 93
                        height: 68
                        Row {
                            id: openLink
                            objectName: "openLink" + index
                            Accessible.role: Accessible.Link
                            Accessible.name: qsTr("a11y_open_service")
                            Accessible.onPressAction: page.controller.openNetworkService(index)
                            x: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("service_open")
                                color: AppTheme.accentColor
                                font.pixelSize: 13
                            }
                            TintedImage {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                asset: "assets/images/icon_open.png"
                            }
                        }
                        MouseArea {
                            objectName: "openArea" + index
                            anchors.fill: openLink
                            anchors.margins: -6
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.controller.openNetworkService(index)
                        }
                    }
                }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 1
                    visible: index < rows.count - 1
                    color: page.lineColor
                }
            }
        }
    }

    Column {
        objectName: "serviceEmpty"
        visible: !!page.controller && !page.tableShown
        anchors { horizontalCenter: parent.horizontalCenter; top: title.bottom; topMargin: 130 }
        width: parent.width - 48
        spacing: 10
        TintedImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 115
            asset: "assets/images/bg_no_service.png"
        }
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("service_go_to") + qsTr("home_console") + qsTr("service_add")
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            AppText {
                text: qsTr("service_tip_copy")
                textStyle: AppTheme.bodySmall
            }
            AppText {
                objectName: "consoleLink"
                Accessible.role: Accessible.Button
                Accessible.description: qsTr("a11y_copy_address")
                Accessible.onPressAction: page.controller.copyConsoleAddress()
                text: page.controller ? " " + page.controller.consoleAddress() + " " : ""
                color: AppTheme.accentColor
                font.pixelSize: 12
                MouseArea {
                    objectName: "consoleLinkArea"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.controller.copyConsoleAddress()
                }
            }
            AppText {
                text: qsTr("service_to_browser")
                textStyle: AppTheme.bodySmall
            }
        }
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("service_tip_2")
            textStyle: AppTheme.bodySmall
        }
    }
}
