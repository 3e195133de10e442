import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core
import Plovera.Screens

// Every device of the network, the own one first, with a search over names and addresses.
Rectangle {
    id: page
    objectName: "consoleDevicePage"
    color: AppTheme.scaffoldBackground

    ConsoleDevicePageState { id: pageState }

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("home_device")
    }
    Rectangle {
        id: searchBox
        objectName: "searchBox"
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; leftMargin: 20; rightMargin: 20; topMargin: 8 }
        height: 42
        radius: 8
        color: AppTheme.backgroundColor
        border.width: searchField.activeFocus ? 1 : 0
        border.color: AppTheme.accentColor
        TintedImage {
            id: searchIcon
            anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
            width: 13.5
            height: 13.5
            asset: "assets/images/icon_search.png"
            tint: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.4)
        }
        TextField {
            id: searchField
            objectName: "searchField"
            anchors { left: searchIcon.right; right: parent.right; top: parent.top; bottom: parent.bottom; leftMargin: 4 }
            placeholderText: qsTr("console_search_hint")
            placeholderTextColor: AppTheme.displayMedium.color
            color: AppTheme.bodyMedium.color
            font.pixelSize: 14
            font.family: AppTheme.textFontFamily
            leftPadding: 6
            rightPadding: 12
            verticalAlignment: TextInput.AlignVCenter
            selectByMouse: true
            cursorDelegate: TextCursor { shown: searchField.cursorVisible }
            background: null
            onTextChanged: pageState.searchDevice(text)
        }
    }
    ListView {
        id: list
        objectName: "deviceList"
        anchors { left: parent.left; right: parent.right; top: searchBox.bottom; bottom: parent.bottom; leftMargin: 20; rightMargin: 20; topMargin: 16 }
        clip: true
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        model: pageState.shownDevices
        delegate: Rectangle {
            id: deviceRow
            objectName: "deviceRow"
            required property var modelData
            readonly property string shownName: modelData.isOwn ? modelData.name + " " + qsTr("home_local") : modelData.name
            width: list.width
            height: 64
            radius: 8
            color: AppTheme.backgroundColor
            TintedImage {
                id: platformIcon
                objectName: "platformIcon"
                anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                width: 20
                height: 20
                asset: Ui.deviceIcon(deviceRow.modelData.platform)
                tint: AppTheme.iconColor
            }
            Column {
                anchors { left: platformIcon.right; right: parent.right; leftMargin: 20; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 4
                AppText {
                    objectName: "deviceName"
                    width: parent.width
                    elide: Text.ElideRight
                    text: deviceRow.shownName
                    textStyle: AppTheme.headlineMedium
                }
                AppText {
                    objectName: "deviceAddress"
                    width: parent.width
                    elide: Text.ElideRight
                    text: deviceRow.modelData.ipaddress
                    textStyle: AppTheme.headlineSmall
                }
            }
        }
    }
}
