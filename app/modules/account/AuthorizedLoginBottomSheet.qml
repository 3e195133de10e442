import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The authorised login on phones: a modal sheet over the set-password page, above the pages and
// below the toasts and the loading overlay (its flows speak through both). Neither a drag nor a
// tap on its barrier closes it; its cross does and leaves the page beneath. It opens as soon as it
// is made and says `closed` once it has slid away.
Item {
    id: root
    objectName: "authorizedLoginSheet"
    signal closed()
    readonly property alias controller: controller
    property bool closing: false
    anchors.fill: parent
    focus: true
    Keys.onBackPressed: (event) => { event.accepted = true }
    Keys.onEscapePressed: (event) => { event.accepted = true }

    function close() {
        if (closing)
            return
        closing = true
        panel.slide = 0
    }

    AuthorizedLoginController { id: controller }

    Component.onCompleted: {
        panel.slide = 1
        forceActiveFocus()
        controller.start()
    }

    Rectangle {
        objectName: "sheetBarrier"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.8)
        opacity: panel.slide
        MouseArea { anchors.fill: parent; onClicked: {} }
    }

    Rectangle {
        id: panel
        objectName: "authorizedLoginPanel"
        property real slide: 0
        // Room left at the bottom for the system's safe area.
        readonly property real bottomInset: 16
        width: parent.width
        height: Math.min(header.height + 16 + body.implicitHeight + 24 + bottomInset + 20, root.height * 0.9)
        y: root.height - height * slide
        radius: 24
        color: AppTheme.backgroundColor
        Behavior on slide {
            NumberAnimation {
                duration: 200 * Ui.motion
                easing.type: Easing.OutCubic
                onRunningChanged: if (!running && root.closing) root.closed()
            }
        }
        // Square lower corners.
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 24; color: parent.color }
        MouseArea { anchors.fill: parent }

        Item {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 20 }
            height: Math.max(title.height, 40)
            AppText {
                id: title
                objectName: "authorizedLoginTitle"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("authorized_login")
                textStyle: AppTheme.headlineLarge
            }
            Item {
                objectName: "authorizedLoginClose"
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("a11y_close")
                Accessible.onPressAction: root.close()
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: 40
                height: 40
                AppText {
                    anchors.centerIn: parent
                    text: "\u2715"
                    font.pixelSize: 20
                    color: AppTheme.iconColor
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.close()
                }
            }
        }
        Flickable {
            objectName: "authorizedSheetFlick"
            anchors { left: parent.left; right: parent.right; top: header.bottom; topMargin: 16; bottom: parent.bottom; bottomMargin: panel.bottomInset + 20 }
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            AuthorizedLoginContent {
                id: body
                x: 16
                width: parent.width - 32
                controller: controller
                showTitle: false
            }
        }
    }
}
