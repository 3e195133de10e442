import QtQuick
import Plovera
import Plovera.Core

// The layout of the account road's pages: the back-and-title header, the page's content in a
// column that scrolls, and the page's buttons at the foot.
Rectangle {
    id: frame
    property string title
    property bool showBack: true
    property real leftInset: 24
    // Dragging the content hides the keyboard.
    property bool hideKeyboardOnDrag: false
    default property alias content: body.data
    property alias footer: foot.data
    readonly property real contentWidth: width - 2 * leftInset
    color: AppTheme.scaffoldBackground

    Flickable {
        id: flick
        objectName: "pageFlick"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: foot.top; bottomMargin: 12 }
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Taking the focus from the entry puts the keyboard away.
        onMovementStarted: if (frame.hideKeyboardOnDrag) flick.forceActiveFocus()
        Column {
            id: column
            width: flick.width
            topPadding: 20
            CustomBackButton {
                objectName: "pageHeader"
                title: frame.title
                showBack: frame.showBack
                leftInset: frame.leftInset
            }
            Item { width: 1; height: 16 }
            Column {
                id: body
                x: frame.leftInset
                width: frame.contentWidth
                spacing: 16
            }
        }
    }
    Column {
        id: foot
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: frame.leftInset; rightMargin: frame.leftInset; bottomMargin: 32 }
        spacing: 12
    }
}
