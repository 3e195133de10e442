import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// Every service of the user's network in a grid of four; a tap pins the service to the home or
// unpins it. While the services load only a progress ring shows; with no service the empty state
// tells where services are added and copies the console's address.
ServiceSheetFrame {
    id: sheet
    objectName: "serviceListSheet"
    readonly property var controller: Registry.find("MobileHomeController")
    title: qsTr("home_service")

    function show() {
        open()
    }
    // Depends on the pinned list, so a cell redraws when the pins change.
    function isPinned(pins, id) {
        return pins.length > 0 && controller.isHomeService(id)
    }

    Item {
        objectName: "serviceListArea"
        width: parent.width
        height: 336

        ProgressRing {
            objectName: "servicesLoadingRing"
            anchors.centerIn: parent
            width: 36
            height: 36
            lineWidth: 3
            visible: sheet.controller ? sheet.controller.servicesLoading : true
            running: visible
        }

        GridView {
            id: grid
            objectName: "serviceGrid"
            anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
            visible: sheet.controller ? !sheet.controller.servicesLoading && sheet.controller.networkServices.length > 0 : false
            clip: true
            cellWidth: width / 4
            cellHeight: cellWidth / 0.8
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.controller ? sheet.controller.networkServices : []
            delegate: Item {
                id: cell
                required property var modelData
                required property int index
                // Worked out each time the cell is built, and again when the pins change.
                readonly property bool pinned: sheet.controller ? sheet.isPinned(sheet.controller.homeServices, modelData.id) : false
                objectName: "serviceCell"
                Accessible.role: Accessible.CheckBox
                Accessible.name: cell.modelData.name ? cell.modelData.name : ""
                Accessible.checkable: true
                Accessible.checked: cell.pinned
                Accessible.onPressAction: sheet.controller.togglePin(cell.index)
                Accessible.onToggleAction: sheet.controller.togglePin(cell.index)
                width: grid.cellWidth
                height: grid.cellHeight
                Item {
                    id: iconBox
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 6
                    width: 60
                    height: 60
                    Rectangle {
                        anchors.centerIn: parent
                        width: 56
                        height: 56
                        radius: 16
                        color: AppTheme.scaffoldBackground
                        TintedImage {
                            anchors.centerIn: parent
                            width: 23
                            height: 23
                            asset: cell.modelData.icon
                        }
                    }
                    TintedImage {
                        objectName: "removeBadge"
                        anchors { right: parent.right; top: parent.top }
                        visible: cell.pinned
                        width: 18
                        height: 18
                        asset: "assets/images/icon_remove.png"
                    }
                }
                AppText {
                    objectName: "serviceCellName"
                    anchors { top: iconBox.bottom; topMargin: 12; left: parent.left; right: parent.right; leftMargin: 2; rightMargin: 2 }
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: cell.modelData.name ? cell.modelData.name : ""
                    textStyle: AppTheme.bodySmall
                }
                MouseArea { anchors.fill: parent; onClicked: sheet.controller.togglePin(cell.index) }
            }
        }

        Column {
            objectName: "serviceEmptyState"
            anchors { left: parent.left; right: parent.right; leftMargin: 20; rightMargin: 20; verticalCenter: parent.verticalCenter }
            visible: sheet.controller ? !sheet.controller.servicesLoading && sheet.controller.networkServices.length === 0 : false
            spacing: 12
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
                textStyle: AppTheme.headlineMedium
            }
            // Centred: one line when it fits, else wrapped.
            Flow {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, tipCopy.implicitWidth + consoleLink.implicitWidth + toBrowser.implicitWidth + 1)
                AppText {
                    id: tipCopy
                    text: qsTr("service_tip_copy")
                    textStyle: AppTheme.bodySmall
                }
                AppText {
                    id: consoleLink
                    objectName: "consoleLink"
                    Accessible.role: Accessible.Button
                    Accessible.description: qsTr("a11y_copy_address")
                    Accessible.onPressAction: sheet.controller.copyConsoleAddress()
                    text: " " + (sheet.controller ? sheet.controller.consoleAddress : "") + " "
                    color: AppTheme.accentColor
                    font.pixelSize: 12
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: sheet.controller.copyConsoleAddress()
                    }
                }
                AppText {
                    id: toBrowser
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
}
