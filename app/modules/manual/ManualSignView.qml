import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// "/manual": the new device's device key text is pasted, "scan_generate_key" makes the signing key
// text for it, and "scan_copy_key" copies that text to carry back to the new device.
Rectangle {
    id: page
    objectName: "manualSignView"
    readonly property var controller: Registry.find("ManualSignController")
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("authorized_login")
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 24
            width: page.width - 48
            topPadding: 8
            spacing: 14
            AppText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("scan_auth_copy_tip")
                textStyle: AppTheme.headlineMedium
            }
            PasteArea {
                id: deviceKey
                objectName: "deviceKeyField"
                width: parent.width
                hintText: qsTr("scan_add_key_hint")
            }
            CustomElevatedButton {
                objectName: "generateButton"
                width: parent.width
                text: qsTr("scan_generate_key")
                pressHandler: function() { if (page.controller) page.controller.generate(deviceKey.text) }
            }
            PasteArea {
                objectName: "signResult"
                width: parent.width
                readOnly: true
                hintText: qsTr("scan_generate_key_hint")
                text: page.controller ? page.controller.signText : ""
            }
            CustomElevatedButton {
                objectName: "copyButton"
                width: parent.width
                text: qsTr("scan_copy_key")
                pressHandler: function() { if (page.controller) page.controller.copyKey() }
            }
            AppText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("scan_copy_key_tip")
                textStyle: AppTheme.bodySmall
            }
        }
    }
}
