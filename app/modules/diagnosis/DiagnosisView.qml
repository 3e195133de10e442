import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core
import Plovera.Screens

// "/diagnosis": the status card, the basic information with the four check rows, and the button
// that starts another run.
Rectangle {
    id: page
    objectName: "diagnosisView"
    readonly property var controller: DiagnosisBinding.controller()
    readonly property bool running: controller ? controller.isRunning : true
    color: AppTheme.scaffoldBackground

    component InfoRow: Item {
        id: info
        property string label
        property string value
        width: parent ? parent.width : 300
        height: 40
        AppText {
            anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
            text: info.label
            textStyle: AppTheme.headlineSmall
        }
        AppText {
            objectName: "infoValue"
            anchors { right: parent.right; rightMargin: 14; verticalCenter: parent.verticalCenter }
            width: Math.min(implicitWidth, parent.width * 0.6)
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            text: info.value
            textStyle: AppTheme.headlineSmall
        }
    }

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("diagnosis_title")
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: button.top; bottomMargin: 12 }
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 16
            width: page.width - 32
            topPadding: 12
            spacing: 16

            Rectangle {
                objectName: "statusCard"
                width: parent.width
                height: status.implicitHeight + 40
                radius: 12
                color: AppTheme.backgroundColor
                Column {
                    id: status
                    x: 16
                    y: 20
                    width: parent.width - 32
                    spacing: 10
                    Row {
                        objectName: "diagnosingLine"
                        visible: page.running
                        spacing: 8
                        ProgressRing {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            running: parent.visible
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("diagnosis_diagnosing")
                            color: AppTheme.accentColor
                            font.pixelSize: 18
                            font.weight: 500
                        }
                    }
                    AppText {
                        objectName: "resultLine"
                        visible: !page.running
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: page.controller ? page.controller.resultText : ""
                        color: page.controller && page.controller.resultGood ? "#3EAE7F" : "#F37373"
                        font.pixelSize: 18
                        font.weight: 500
                    }
                    AppText {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: qsTr("diagnosis_tip")
                        textStyle: AppTheme.bodySmall
                    }
                }
            }

            Rectangle {
                objectName: "infoCard"
                width: parent.width
                height: info.implicitHeight + 28
                radius: 12
                color: AppTheme.backgroundColor
                Column {
                    id: info
                    x: 2
                    y: 14
                    width: parent.width - 4
                    AppText {
                        x: 14
                        height: 32
                        verticalAlignment: Text.AlignVCenter
                        text: qsTr("diagnosis_basic_info")
                        textStyle: AppTheme.headlineMedium
                    }
                    InfoRow {
                        objectName: "clientVersionRow"
                        label: qsTr("diagnosis_client_version")
                        value: page.controller ? page.controller.clientVersion : ""
                    }
                    InfoRow {
                        objectName: "systemVersionRow"
                        label: qsTr("diagnosis_system_version")
                        value: page.controller ? page.controller.systemVersion : ""
                    }
                    Item { width: 1; height: 6 }
                    Rectangle {
                        x: 14
                        width: parent.width - 28
                        height: checks.implicitHeight
                        radius: 10
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.08)
                        DiagnosisCheckRows {
                            id: checks
                            width: parent.width
                            run: page.controller
                        }
                    }
                }
            }
        }
    }
    CustomElevatedButton {
        id: button
        objectName: "diagnosisButton"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 24; rightMargin: 24; bottomMargin: 32 }
        text: page.running ? qsTr("diagnosis_cancel") : qsTr("diagnosis_re")
        pressHandler: function() { page.controller.restart() }
    }
}
