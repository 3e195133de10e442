import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The settings tab of the desktop frame: the title, the segmented bar of the four sub-tabs and the
// selected sub-tab below it. Every selection builds the sub-tab anew; the account sub-tab comes
// first each time the tab opens.
Item {
    id: view
    objectName: "pcSettingView"

    PcSettingShell { id: shell }

    AppText {
        id: title
        objectName: "settingTitle"
        x: 24
        y: 8
        text: qsTr("home_set")
        textStyle: AppTheme.headlineLarge
    }

    Rectangle {
        id: bar
        objectName: "settingTabBar"
        anchors { left: parent.left; right: parent.right; top: title.bottom; leftMargin: 24; rightMargin: 24; topMargin: 14 }
        height: 36
        radius: 8
        color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.06)
        Row {
            anchors.fill: parent
            anchors.margins: 3
            Repeater {
                model: shell.tabKeys
                delegate: Rectangle {
                    id: segment
                    objectName: "settingTab" + index
                    readonly property bool selected: shell.tabIndex === index
                    Accessible.role: Accessible.PageTab
                    Accessible.name: qsTr(modelData)
                    Accessible.selectable: true
                    Accessible.selected: selected
                    Accessible.onPressAction: shell.tabIndex = index
                    width: (bar.width - 6) / 4
                    height: bar.height - 6
                    radius: 6
                    color: selected ? (AppTheme.isDark ? Qt.rgba(1, 1, 1, 0.1) : "white") : "transparent"
                    AppText {
                        objectName: "settingTabText" + index
                        anchors.centerIn: parent
                        text: qsTr(modelData)
                        font.pixelSize: 14
                        font.weight: segment.selected ? 700 : 400
                        color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, segment.selected ? 0.8 : 0.5)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: shell.tabIndex = index
                    }
                }
            }
        }
    }

    Loader {
        id: body
        objectName: "settingBody"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; topMargin: 16; leftMargin: 24; rightMargin: 24 }
        height: 460
        // A new sub-tab view (and so a new state) for every selection.
        source: shell.known ? shell.page : ""
    }
    AppText {
        objectName: "settingNotFound"
        visible: !shell.known
        anchors.centerIn: body
        text: "Not found page"
        textStyle: AppTheme.headlineSmall
    }
}
