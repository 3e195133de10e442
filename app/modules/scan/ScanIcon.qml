import QtQuick

// The scanner's line icons, drawn at any size in one colour: "flash_on", "flash_off", "play",
// "stop", "camera_rear", "camera_front" and "camera_off".
Canvas {
    id: icon
    property string kind
    property color color: "white"
    implicitWidth: 32
    implicitHeight: 32
    onKindChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    function bolt(ctx) {
        ctx.beginPath()
        ctx.moveTo(0.56, 0.06)
        ctx.lineTo(0.22, 0.56)
        ctx.lineTo(0.48, 0.56)
        ctx.lineTo(0.40, 0.94)
        ctx.lineTo(0.78, 0.42)
        ctx.lineTo(0.52, 0.42)
        ctx.closePath()
        ctx.fill()
    }
    function cameraBody(ctx) {
        ctx.beginPath()
        ctx.moveTo(0.08, 0.30)
        ctx.lineTo(0.30, 0.30)
        ctx.lineTo(0.38, 0.18)
        ctx.lineTo(0.62, 0.18)
        ctx.lineTo(0.70, 0.30)
        ctx.lineTo(0.92, 0.30)
        ctx.lineTo(0.92, 0.84)
        ctx.lineTo(0.08, 0.84)
        ctx.closePath()
        ctx.stroke()
    }

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var s = Math.min(width, height)
        ctx.translate((width - s) / 2, (height - s) / 2)
        ctx.scale(s, s)
        ctx.fillStyle = icon.color
        ctx.strokeStyle = icon.color
        ctx.lineWidth = 0.08
        ctx.lineJoin = "round"
        ctx.lineCap = "round"
        switch (icon.kind) {
        case "flash_on":
            bolt(ctx)
            break
        case "flash_off":
            bolt(ctx)
            ctx.beginPath()
            ctx.moveTo(0.14, 0.10)
            ctx.lineTo(0.86, 0.90)
            ctx.stroke()
            break
        case "play":
            ctx.beginPath()
            ctx.moveTo(0.28, 0.14)
            ctx.lineTo(0.84, 0.50)
            ctx.lineTo(0.28, 0.86)
            ctx.closePath()
            ctx.fill()
            break
        case "stop":
            ctx.fillRect(0.20, 0.20, 0.60, 0.60)
            break
        case "camera_rear":
            cameraBody(ctx)
            ctx.beginPath()
            ctx.arc(0.5, 0.56, 0.15, 0, 2 * Math.PI)
            ctx.stroke()
            break
        case "camera_front":
            cameraBody(ctx)
            ctx.beginPath()
            ctx.arc(0.5, 0.50, 0.08, 0, 2 * Math.PI)
            ctx.fill()
            ctx.beginPath()
            ctx.moveTo(0.32, 0.76)
            ctx.quadraticCurveTo(0.5, 0.56, 0.68, 0.76)
            ctx.stroke()
            break
        case "camera_off":
            cameraBody(ctx)
            ctx.beginPath()
            ctx.arc(0.5, 0.56, 0.15, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(0.10, 0.08)
            ctx.lineTo(0.90, 0.94)
            ctx.stroke()
            break
        }
    }
}
