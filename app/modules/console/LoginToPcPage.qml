import QtQuick
import Plovera
import Plovera.Core

// Where to log in to the management console: its login address (a tap copies it) and a link that
// opens it in the browser.
Rectangle {
    id: page
    objectName: "loginToPcPage"
    readonly property var controller: Registry.find("ConsoleController")
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("console_to_pc")
    }
    Column {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; leftMargin: 20; rightMargin: 20; topMargin: 68 }
        spacing: 16
        TintedImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 111
            height: 120
            asset: "assets/images/bg_login_to_pc.png"
        }
        AppText {
            width: parent.width
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("console_to_pc_tip")
            textStyle: AppTheme.headlineMedium
        }
        Rectangle {
            objectName: "addressCard"
            Accessible.role: Accessible.Button
            Accessible.name: page.controller ? page.controller.consoleLoginAddress : ""
            Accessible.description: qsTr("a11y_copy_address")
            Accessible.onPressAction: page.controller.copyConsoleLoginAddress()
            width: parent.width
            height: Math.max(50, addressText.implicitHeight + 24)
            radius: 8
            color: AppTheme.backgroundColor
            AppText {
                id: addressText
                objectName: "consoleAddress"
                anchors { left: parent.left; right: copyIcon.left; leftMargin: 16; rightMargin: 10; verticalCenter: parent.verticalCenter }
                wrapMode: Text.WrapAnywhere
                text: page.controller ? page.controller.consoleLoginAddress : ""
                textStyle: AppTheme.bodyMedium
            }
            TintedImage {
                id: copyIcon
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                width: 14
                height: 14
                asset: "assets/images/icon_copy.png"
            }
            MouseArea {
                objectName: "addressArea"
                anchors.fill: parent
                onClicked: page.controller.copyConsoleLoginAddress()
            }
        }
        AppText {
            width: parent.width
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("console_more_tip")
            textStyle: AppTheme.headlineSmall
        }
    }
    Text {
        objectName: "consoleAccessLink"
        Accessible.role: Accessible.Link
        Accessible.name: text
        Accessible.onPressAction: page.controller.openConsoleLogin()
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 44 }
        text: qsTr("console_access")
        color: AppTheme.accentColor
        font.pixelSize: 12
        font.family: AppTheme.textFontFamily
        MouseArea {
            objectName: "consoleAccessArea"
            anchors.fill: parent
            anchors.margins: -8
            cursorShape: Qt.PointingHandCursor
            onClicked: page.controller.openConsoleLogin()
        }
    }
}
