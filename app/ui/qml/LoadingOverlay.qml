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
    // False while the item waits outside the window's overlay (the shell moves it there when it is
    // first needed): it shows only from there, above every pop-up.
    property bool inOverlay: true
    visible: Overlays.loadingVisible && inOverlay
    color: "#66000000"

    // Set the first time the overlay shows; what it holds is made then and kept. A start that shows
    // no loading so creates no spinner and lays out no text (and loads no font) before its first
    // frame.
    property bool boxMade: false
    onVisibleChanged: if (visible) { boxMade = true; forceActiveFocus() }
    Keys.onPressed: function(event) { event.accepted = true }

    Loader {
        anchors.fill: parent
        active: overlay.boxMade || overlay.visible
        sourceComponent: content
    }

    Component {
        id: content
        Item {
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                preventStealing: true
                acceptedButtons: Qt.AllButtons
                onWheel: function(wheel) { wheel.accepted = true }
            }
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
    }
}
