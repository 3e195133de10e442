import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// The application's content: the page stack that follows the navigator, the toast layer and the
// loading overlay above it. Both layers stand in the window's overlay, above every bottom sheet,
// dialog and drawer, so a toast or the loading box of a sheet's own action shows over that sheet.
// The screen-size adaptation follows the shell's size.
Item {
    id: shell
    objectName: "shell"
    readonly property alias stack: stack

    onWidthChanged: Ui.screenWidth = width
    onHeightChanged: Ui.screenHeight = height
    Component.onCompleted: {
        Ui.screenWidth = width
        Ui.screenHeight = height
        if (layersNeeded)
            layersInOverlay = true
    }

    Rectangle {
        anchors.fill: parent
        color: Ui.frameless ? "transparent" : AppTheme.scaffoldBackground
    }

    Component {
        id: hostComponent
        PageHost {}
    }

    function hostProps(entryId, page, props) {
        return { entryId: entryId, page: page, pageProperties: props }
    }
    // The stack's own transition, or none when the views' animations are instant.
    function op(transition) { return Ui.instantAnimations ? StackView.Immediate : transition }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
    }

    Connections {
        target: Navigator
        function onPushPage(entryId, page, props) {
            stack.push(hostComponent, shell.hostProps(entryId, page, props), shell.op(StackView.PushTransition))
        }
        function onPopPage() { stack.pop(shell.op(StackView.PopTransition)) }
        function onReplacePage(entryId, page, props) {
            stack.replace(hostComponent, shell.hostProps(entryId, page, props), shell.op(StackView.ReplaceTransition))
        }
        function onReplaceAllPages(entryId, page, props) {
            stack.clear(StackView.Immediate)
            stack.push(hostComponent, shell.hostProps(entryId, page, props), StackView.Immediate)
        }
    }

    // The layers move into the window's overlay the first time either has something to show, and
    // stay there: making that overlay takes milliseconds that the first frame does without.
    property bool layersInOverlay: false
    readonly property bool layersNeeded: Overlays.toasts.length > 0 || Overlays.loadingVisible
    onLayersNeededChanged: if (layersNeeded) layersInOverlay = true

    ToastLayer {
        parent: shell.layersInOverlay ? Overlay.overlay as Item : shell
        z: 1000000
    }
    LoadingOverlay {
        parent: shell.layersInOverlay ? Overlay.overlay as Item : shell
        z: 1000001
        inOverlay: shell.layersInOverlay
    }
}
