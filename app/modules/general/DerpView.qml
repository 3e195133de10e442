import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// "/derp": the relay nodes of the network, the one the engine uses checked. Read-only; it shows the
// list of the general screen's controller.
Rectangle {
    id: page
    objectName: "derpView"
    readonly property var general: Registry.isRegistered("GeneralController") ? Registry.find("GeneralController") : null
    color: AppTheme.scaffoldBackground

    Rectangle {
        id: appbar
        width: parent.width
        height: 56
        color: AppTheme.appBarBackground
        Item {
            width: 46
            height: parent.height
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("a11y_back")
            Accessible.onPressAction: Navigator.back()
            TintedImage {
                anchors.centerIn: parent
                width: 6
                height: 12
                asset: "assets/images/icon_back.png"
                tint: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.8)
            }
            MouseArea {
                objectName: "derpBack"
                anchors.fill: parent
                onClicked: Navigator.back()
            }
        }
        AppText {
            anchors.centerIn: parent
            text: qsTr("universal_fu_point")
            color: AppTheme.appBarTitleColor
            font.pixelSize: AppTheme.appBarTitleSize
        }
    }
    Column {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; leftMargin: 20; rightMargin: 20 }
        AppText {
            objectName: "derpNote"
            width: parent.width
            wrapMode: Text.Wrap
            bottomPadding: 12
            text: qsTr("universal_select_node")
            textStyle: AppTheme.headlineSmall
        }
        Item {
            visible: page.general ? page.general.derpLoading : false
            width: parent.width
            height: 150 + spinner.height
            ProgressRing {
                id: spinner
                objectName: "derpSpinner"
                anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
                width: 32
                height: 32
                running: parent.visible
            }
        }
        // The fetch failed outright: the failure line of the diagnosis's relay check.
        AppText {
            objectName: "derpFailure"
            visible: page.general ? !page.general.derpLoading && page.general.derpFailed : false
            width: parent.width
            topPadding: 150
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("universal_fu_point") + " " + qsTr("set_unavailable")
            color: "#F37373"
            font.pixelSize: 14
        }
        Rectangle {
            objectName: "derpCard"
            visible: page.general ? !page.general.derpLoading && !page.general.derpFailed : true
            width: parent.width
            height: derpColumn.implicitHeight
            radius: 8
            color: AppTheme.backgroundColor
            Column {
                id: derpColumn
                width: parent.width
                Repeater {
                    model: page.general ? page.general.derpList : []
                    delegate: Item {
                        objectName: "derpRow"
                        required property var modelData
                        width: derpColumn.width
                        height: 50
                        Row {
                            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                            spacing: 12
                            AppText {
                                objectName: "derpName"
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.regionName
                                textStyle: AppTheme.headlineMedium
                            }
                            TintedImage {
                                objectName: "derpCheck"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: modelData.isUsed
                                width: 12
                                height: 8
                                asset: "assets/images/icon_select.png"
                                tint: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.3)
                            }
                        }
                    }
                }
            }
        }
    }
}
