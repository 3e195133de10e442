import QtQuick

// A dashed rounded-rectangle outline (dashes 2 long, gaps 4).
Canvas {
    id: canvas
    property color color: "#6F7DFF"
    property real radius: 10
    property real lineWidth: 1
    property real dash: 2
    property real gap: 4
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var h = lineWidth / 2
        var r = Math.max(0, Math.min(radius, width / 2 - h, height / 2 - h))
        ctx.strokeStyle = color
        ctx.lineWidth = lineWidth
        ctx.setLineDash([dash / lineWidth, gap / lineWidth])
        ctx.beginPath()
        ctx.moveTo(h + r, h)
        ctx.lineTo(width - h - r, h)
        ctx.arcTo(width - h, h, width - h, h + r, r)
        ctx.lineTo(width - h, height - h - r)
        ctx.arcTo(width - h, height - h, width - h - r, height - h, r)
        ctx.lineTo(h + r, height - h)
        ctx.arcTo(h, height - h, h, height - h - r, r)
        ctx.lineTo(h, h + r)
        ctx.arcTo(h, h, h + r, h, r)
        ctx.closePath()
        ctx.stroke()
    }
}
