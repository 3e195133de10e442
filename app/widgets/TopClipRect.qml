import QtQuick
import Plovera.Core

// Clips a window's content to its rectangle with corners of `radius` (12 everywhere). The content
// draws its own rounded panel; on macOS and iOS it stands inside a plain full-window page.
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
        anchors.fill: parent
        clip: true
    }
}
