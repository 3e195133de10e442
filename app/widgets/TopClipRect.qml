import QtQuick
import Qt5Compat.GraphicalEffects
import Plovera
import Plovera.Core

// Clips a window's content to its rectangle with anti-aliased corners of `radius` (12 everywhere):
// the content is drawn into a layer and masked by a rounded rectangle. On macOS and iOS it stands
// inside a plain full-window page.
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
        layer.enabled: true
        layer.smooth: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: inner.width
                height: inner.height
                radius: clipRect.radius
                antialiasing: true
            }
        }
    }
}
