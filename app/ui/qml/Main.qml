import QtQuick
import Plovera
import Plovera.Core

// The application window. Windows and macOS draw their own frame (frameless, transparent,
// 400 x 550, centred); other systems keep the system frame and start at the design size.
Window {
    id: root
    objectName: "mainWindow"
    title: "Plovera"
    width: Ui.frameless ? 400 : Ui.designWidth
    height: Ui.frameless ? 550 : Ui.designHeight
    minimumWidth: Ui.frameless ? 400 : 0
    minimumHeight: Ui.frameless ? 550 : 0
    flags: Ui.windowFlags
    color: Ui.frameless ? "transparent" : AppTheme.scaffoldBackground
    visible: true

    Component.onCompleted: if (Ui.frameless) WindowFrame.center(root)

    Shell {
        id: shell
        anchors.fill: parent
    }
}
