import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// A modal bottom sheet over a barrier of black at 80 % opacity. `enableDrag`: the sheet can be
// dragged down to close it; `isDismissible`: a tap on the barrier (or Escape) closes it;
// `cornerRadius`: the rounding of its two top corners.
Popup {
    id: sheet
    objectName: "bottomSheet"
    property bool enableDrag: true
    property bool isDismissible: true
    property real cornerRadius: 16
    property real slide: 0
    property real dragOffset: 0
    default property alias content: body.data

    parent: Overlay.overlay
    modal: true
    dim: true
    padding: 0
    width: parent ? parent.width : 0
    height: Math.min(body.childrenRect.height + 36, parent ? parent.height * 0.9 : 0)
    x: 0
    y: parent ? parent.height - height * slide + dragOffset : 0
    closePolicy: isDismissible ? (Popup.CloseOnPressOutside | Popup.CloseOnEscape) : Popup.NoAutoClose

    Overlay.modal: Rectangle {
        objectName: "sheetBarrier"
        color: Qt.rgba(0, 0, 0, 0.8)
    }
    enter: Transition { NumberAnimation { property: "slide"; from: 0; to: 1; duration: 250 * Ui.motion; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "slide"; from: 1; to: 0; duration: 200 * Ui.motion; easing.type: Easing.InCubic } }
    onOpened: dragOffset = 0

    background: Rectangle {
        objectName: "sheetSurface"
        color: AppTheme.backgroundColor
        radius: sheet.cornerRadius
        // Square bottom corners.
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: parent.radius; color: parent.color }
    }

    contentItem: Item {
        Rectangle {
            objectName: "sheetHandle"
            visible: sheet.enableDrag
            width: 36; height: 4; radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.2)
        }
        Item {
            id: body
            // The widgets inside find the sheet's surface by this name.
            objectName: "sheetBody"
            anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 24 }
            height: childrenRect.height
        }
        DragHandler {
            id: drag
            enabled: sheet.enableDrag
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onTranslationChanged: sheet.dragOffset = Math.max(0, translation.y)
            onActiveChanged: {
                if (active)
                    return
                if (sheet.dragOffset > sheet.height / 3)
                    sheet.close()
                else
                    sheet.dragOffset = 0
            }
        }
    }
}
