import QtQuick
import Plovera
import Plovera.Core

// "/console": the own device's name and the number of devices, each leading to its page, and the
// way to the management console.
Rectangle {
    id: page
    objectName: "consoleView"
    readonly property var controller: Registry.find("ConsoleController")
    color: AppTheme.scaffoldBackground

    component ConsoleRow: Item {
        id: row
        property string label
        property string value
        signal tapped()
        width: parent ? parent.width : 300
        height: 50
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.description: value
        Accessible.onPressAction: tapped()
        AppText {
            anchors { left: parent.left; leftMargin: 16; right: trailing.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
            elide: Text.ElideRight
            text: row.label
            textStyle: AppTheme.headlineMedium
        }
        Row {
            id: trailing
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 8
            AppText {
                objectName: "rowValue"
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                width: Math.min(implicitWidth, row.width * 0.5)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                text: row.value
                textStyle: AppTheme.headlineSmall
            }
            TintedImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 12
                asset: "assets/images/icon_right.png"
                tint: AppTheme.iconColor
            }
        }
        MouseArea { anchors.fill: parent; onClicked: row.tapped() }
    }

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("home_console")
    }
    Column {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; leftMargin: 20; rightMargin: 20 }
        Rectangle {
            objectName: "deviceCard"
            width: parent.width
            height: deviceColumn.implicitHeight
            radius: 8
            color: AppTheme.backgroundColor
            Column {
                id: deviceColumn
                width: parent.width
                ConsoleRow {
                    objectName: "deviceNameRow"
                    label: qsTr("console_device_name")
                    value: page.controller ? page.controller.deviceName : "---"
                    onTapped: page.controller.openDeviceName()
                }
                Rectangle {
                    x: 16
                    width: parent.width - 32
                    height: 1
                    color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.08)
                }
                ConsoleRow {
                    objectName: "deviceCountRow"
                    label: qsTr("home_device")
                    value: page.controller ? String(page.controller.deviceCount) : "0"
                    onTapped: page.controller.openDevices()
                }
            }
        }
        Item { width: 1; height: 20 }
        AppText {
            objectName: "managementHeading"
            text: qsTr("console_management")
            textStyle: AppTheme.headlineSmall
        }
        Item { width: 1; height: 12 }
        Rectangle {
            width: parent.width
            height: 50
            radius: 8
            color: AppTheme.backgroundColor
            ConsoleRow {
                objectName: "loginToPcRow"
                label: qsTr("console_to_pc")
                onTapped: page.controller.openLoginToPc()
            }
        }
    }
}
