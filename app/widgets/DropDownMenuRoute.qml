import QtQuick
import QtQuick.Controls
import Plovera.Core

// A small menu under a tapped control: left edge at `left`, top 5 below the anchor rectangle
// (window coordinates), at most `menuWidth` x `menuHeight`, revealed by a vertical size transition
// of 100 ms. A tap outside the menu closes it.
Popup {
    id: menu
    objectName: "dropDownMenu"
    property rect anchorRect
    property real menuHeight: 48
    property real menuWidth: 90
    property real left: 0
    property real reveal: 0
    default property alias content: holder.data

    parent: Overlay.overlay
    modal: true
    dim: false
    padding: 0
    x: left
    y: anchorRect.y + anchorRect.height + 5
    width: Math.max(0, Math.min(menuWidth, holder.childrenRect.width))
    height: Math.max(0, Math.min(menuHeight, holder.childrenRect.height)) * reveal
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    Overlay.modal: Item {}
    background: null
    enter: Transition { NumberAnimation { property: "reveal"; from: 0; to: 1; duration: 100 * Ui.motion } }
    exit: Transition { NumberAnimation { property: "reveal"; from: 1; to: 0; duration: 100 * Ui.motion } }

    contentItem: Item {
        clip: true
        Item {
            id: holder
            width: menu.menuWidth
            height: menu.menuHeight
        }
    }
}
