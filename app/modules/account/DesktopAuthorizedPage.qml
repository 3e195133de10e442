import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The authorised login inside the desktop login window: QR mode or key mode (the window grows for
// key mode). It is left only by a successful registration or by closing the window.
FocusScope {
    id: page
    objectName: "desktopAuthorizedPage"
    focus: true
    readonly property alias controller: controller

    DesktopAuthorizedController { id: controller }

    Component.onCompleted: {
        controller.window = Window.window
        controller.start()
    }

    TopClipRect {
        anchors.fill: parent
        radius: 12
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppTheme.scaffoldBackground
            border.width: 1
            border.color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.06)

            WindowTitleBar {
                id: titleBar
                anchors { left: parent.left; right: parent.right; top: parent.top }
            }
            Flickable {
                id: flick
                objectName: "authorizedFlick"
                anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
                contentHeight: body.implicitHeight + 40
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                AuthorizedLoginContent {
                    id: body
                    x: 32
                    y: 16
                    width: parent.width - 64
                    controller: controller
                    desktop: true
                    // The window's height: key mode's taller window is laid out to its foot.
                    availableHeight: flick.height - 40
                }
            }
        }
    }
}
