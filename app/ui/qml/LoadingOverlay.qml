import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// The modal loading overlay: while any loading session is open it covers the window, swallows
// every press, key and wheel event, and shows a spinner with the message ("loading...").
Rectangle {
    id: overlay
    objectName: "loadingOverlay"
    anchors.fill: parent
    visible: Overlays.loadingVisible
    color: "#66000000"

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
    }
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onPressed: function(event) { event.accepted = true }

    Rectangle {
        anchors.centerIn: parent
        width: 120
        height: 110
        radius: 12
        color: AppTheme.isDark ? "#2A2A2A" : "#FFFFFF"
        Column {
            anchors.centerIn: parent
            spacing: 12
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: overlay.visible
                width: 40
                height: 40
            }
            AppText {
                objectName: "loadingMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Overlays.loadingMessage
                textStyle: AppTheme.bodyMedium
            }
        }
    }
}
