import QtQuick
import Plovera
import Plovera.Core

// Clips a window's content to its rectangle with anti-aliased corners of `radius` (12 everywhere):
// the content is drawn into a layer and cut by a small shader of our own, so the first window needs
// no graphical-effects module. On macOS and iOS it stands inside a plain full-window page.
Item {
    id: clipRect
    objectName: "topClipRect"
    property real radius: 12
    default property alias content: inner.data

    Rectangle {
        objectName: "applePage"
        anchors.fill: parent
        visible: Ui.applePage
        color: "transparent"
    }
    Item {
        id: inner
        objectName: "clipContent"
        anchors.fill: parent
        // The software renderer draws no shaders: there the content stays whole, with square corners.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.smooth: true
        layer.effect: ShaderEffect {
            readonly property size itemSize: Qt.size(width, height)
            readonly property real radius: Math.min(clipRect.radius, width / 2, height / 2)
            fragmentShader: "qrc:/Plovera/shaders/rounded_clip.frag.qsb"
        }
    }
}
