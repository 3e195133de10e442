import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// A turning progress ring in the accent colour over a fainter track, drawn the same in both themes
// at any size (the spinners of the diagnosis rows, the network preparation, the relay list and the
// service list).
BusyIndicator {
    id: control
    property real lineWidth: Math.max(2, Math.min(width, height) / 8)
    implicitWidth: 24
    implicitHeight: 24
    padding: 0
    running: visible
    contentItem: Item {
        implicitWidth: control.implicitWidth
        implicitHeight: control.implicitHeight
        Canvas {
            id: ring
            objectName: "progressRing"
            anchors.fill: parent
            // Repainted when the look changes.
            readonly property color accent: AppTheme.accentColor
            onAccentChanged: requestPaint()
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const radius = Math.min(width, height) / 2 - control.lineWidth / 2
                ctx.lineWidth = control.lineWidth
                ctx.lineCap = "round"
                ctx.strokeStyle = Qt.rgba(accent.r, accent.g, accent.b, 0.3)
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, radius, 0, 2 * Math.PI)
                ctx.stroke()
                ctx.strokeStyle = accent
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, radius, 0, Math.PI / 2)
                ctx.stroke()
            }
            RotationAnimation on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: control.running && ring.visible
            }
        }
    }
}
