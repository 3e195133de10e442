import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core
import Plovera.Screens

// "/menu" ("Debug"): one button per program operation (results to the debug output) and the
// manual signing tool.
Rectangle {
    id: page
    objectName: "menuView"
    MenuControllerAccess { id: access }
    readonly property var c: access.controller()
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        title: "Debug"
    }
    Flickable {
        objectName: "menuList"
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 16
            width: page.width - 32
            spacing: 8
            Repeater {
                model: page.c ? page.c.entries : []
                DebugButton {
                    objectName: "menu_" + modelData
                    width: column.width
                    outlined: true
                    text: modelData
                    onClicked: page.c.press(modelData)
                }
            }
            Rectangle {
                width: parent.width
                height: 44
                radius: 6
                color: AppTheme.backgroundColor
                border.color: keyField.activeFocus ? AppTheme.accentColor : "transparent"
                TextField {
                    id: keyField
                    objectName: "menuDeviceKey"
                    anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                    background: null
                    color: AppTheme.bodyMedium.color
                    placeholderText: qsTr("scan_key_empty")
                    placeholderTextColor: AppTheme.displayMedium.color
                    font.pixelSize: 14
                    font.family: AppTheme.textFontFamily
                    selectByMouse: true
                    onTextChanged: if (page.c) page.c.deviceKey = text
                }
            }
            DebugButton {
                objectName: "menu_sign"
                width: column.width
                outlined: true
                text: "sign"
                onClicked: page.c.sign()
            }
            Row {
                width: parent.width
                spacing: 8
                Rectangle {
                    width: parent.width - 88
                    height: 44
                    radius: 6
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.18)
                    TextField {
                        objectName: "menuResult"
                        anchors { fill: parent; leftMargin: 10; rightMargin: 10 }
                        background: null
                        readOnly: true
                        color: AppTheme.bodyMedium.color
                        font.pixelSize: 12
                        font.family: AppTheme.textFontFamily
                        text: page.c ? page.c.result : ""
                    }
                }
                Rectangle {
                    objectName: "menuCopy"
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("debug_copy")
                    Accessible.onPressAction: page.c.copyResult()
                    width: 80
                    height: 44
                    radius: 6
                    color: Qt.rgba(0.5, 0.5, 0.5, 0.18)
                    Text {
                        anchors.centerIn: parent
                        text: qsTr("debug_copy")
                        color: AppTheme.primaryColor
                        font.pixelSize: 14
                        font.family: AppTheme.textFontFamily
                    }
                    MouseArea {
                        objectName: "menuCopyArea"
                        anchors.fill: parent
                        onClicked: page.c.copyResult()
                    }
                }
            }
        }
    }
}
