import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// The body of the authorised login, shared by the desktop page and the phone's sheet: QR mode (the
// pairing code for the main device to scan, the refresh link and the status line) or key mode
// (the device key to copy, the paste field for the signing key and "finish"). `desktop` picks the
// desktop page's sizes; `showTitle` is false where the frame draws the title itself.
Column {
    id: content
    objectName: "authorizedLoginContent"
    required property var controller
    property bool desktop: false
    property bool showTitle: true
    readonly property bool keyMode: controller ? controller.keyMode : false
    readonly property real qrSize: desktop ? 200 : 180
    readonly property real buttonFont: desktop ? 14 : 16
    // Boxes stand out from their surface: the page's on the desktop, the sheet's on phones.
    readonly property color boxColor: desktop ? AppTheme.backgroundColor : AppTheme.scaffoldBackground
    // The height the frame has for the content (0: none). In key mode the paste field takes what
    // the other parts leave of it, so a window made taller for key mode is filled to its foot. The
    // field's height never follows its text: a long signing key scrolls inside it.
    property real availableHeight: 0
    spacing: 16

    // The height of every shown part but the paste field, with the spacing between the parts.
    function heightBesidePaste() {
        var h = 0
        var shown = 0
        for (var i = 0; i < children.length; ++i) {
            var child = children[i]
            if (!child.visible)
                continue
            ++shown
            if (child !== signBox)
                h += child.height
        }
        return h + Math.max(0, shown - 1) * spacing
    }

    component Link: AppText {
        id: link
        property var action
        color: AppTheme.accentColor
        font.pixelSize: 13
        Accessible.role: Accessible.Link
        Accessible.onPressAction: link.action()
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: link.action()
        }
    }

    AppText {
        objectName: "authorizedLoginTitle"
        visible: content.showTitle
        width: parent.width
        horizontalAlignment: content.desktop && !content.keyMode ? Text.AlignHCenter : Text.AlignLeft
        text: qsTr("authorized_login")
        textStyle: AppTheme.headlineLarge
    }

    // ---- QR mode
    Flow {
        visible: !content.keyMode
        width: parent.width
        spacing: 4
        AppText {
            width: Math.min(implicitWidth, parent.width)
            wrapMode: Text.Wrap
            text: qsTr("login_scan_tip")
            textStyle: AppTheme.bodyMedium
        }
        Link {
            objectName: "keyAuthLink"
            text: qsTr("login_key_auth")
            action: function() { content.controller.keyMode = true }
        }
    }
    Rectangle {
        objectName: "qrCard"
        visible: !content.keyMode
        // Named only: the code's text carries the pairing key and stays in the picture.
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("a11y_qr_code")
        anchors.horizontalCenter: parent.horizontalCenter
        width: content.qrSize
        height: content.qrSize
        radius: 12
        color: "white"
        QrCodeView {
            objectName: "qrCode"
            anchors.fill: parent
            anchors.margins: 6
            quietModules: 2
            text: content.controller ? content.controller.wcUri : ""
        }
    }
    Item {
        objectName: "refreshLink"
        visible: !content.keyMode
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("login_refresh")
        Accessible.onPressAction: content.controller.refresh()
        anchors.horizontalCenter: parent.horizontalCenter
        width: refreshRow.implicitWidth
        height: refreshRow.implicitHeight
        Row {
            id: refreshRow
            spacing: 4
            TintedImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                asset: "assets/images/icon_regenerate.png"
                tint: AppTheme.accentColor
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.accentColor
                font.pixelSize: 14
                text: qsTr("login_refresh")
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: content.controller.refresh()
        }
    }
    AppText {
        objectName: "authStatus"
        visible: !content.keyMode
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        color: "#4CAF50"
        font.pixelSize: 14
        // On the desktop one line: a long status is set smaller until it fits the line.
        fontSizeMode: content.desktop ? Text.HorizontalFit : Text.FixedSize
        minimumPixelSize: 9
        maximumLineCount: content.desktop ? 1 : 100
        elide: content.desktop ? Text.ElideRight : Text.ElideNone
        wrapMode: content.desktop ? Text.NoWrap : Text.Wrap
        text: content.controller ? content.controller.status : ""
    }

    // ---- key mode
    Flow {
        visible: content.keyMode
        width: parent.width
        spacing: 4
        AppText {
            width: Math.min(implicitWidth, parent.width)
            wrapMode: Text.Wrap
            text: qsTr("login_key_auth_tip")
            textStyle: AppTheme.bodyMedium
        }
        Link {
            objectName: "scanAuthLink"
            text: qsTr("login_scan_auth")
            action: function() { content.controller.keyMode = false }
        }
    }
    Rectangle {
        objectName: "deviceKeyBox"
        visible: content.keyMode
        width: parent.width
        height: keyText.implicitHeight + 24
        radius: 8
        color: content.boxColor
        TextEdit {
            id: keyText
            objectName: "deviceKeyText"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("a11y_device_key")
            Accessible.readOnly: true
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: AppTheme.bodyMedium.color
            font.pixelSize: 13
            font.family: AppTheme.textFontFamily
            text: content.controller ? (content.controller.keyPair.pub || "") : ""
        }
    }
    CustomElevatedButton {
        objectName: "copyKeyButton"
        visible: content.keyMode
        width: parent.width
        fontSize: content.buttonFont
        text: qsTr("login_copy_key")
        pressHandler: function() { content.controller.tapCopyKey() }
    }
    AppText {
        visible: content.keyMode
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("login_copy_key_tip")
        textStyle: AppTheme.headlineSmall
    }
    AppText {
        visible: content.keyMode
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("login_Sign_tip")
        textStyle: AppTheme.bodyMedium
    }
    Rectangle {
        id: signBox
        objectName: "signKeyBox"
        visible: content.keyMode
        width: parent.width
        height: Math.max(96, content.availableHeight > 0 ? content.availableHeight - content.heightBesidePaste() : 0)
        radius: 8
        color: content.boxColor
        Flickable {
            id: signFlick
            objectName: "signKeyFlick"
            anchors.fill: parent
            clip: true
            contentWidth: width
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            TextArea.flickable: TextArea {
                id: signField
                objectName: "signKeyField"
                Accessible.name: qsTr("login_Sign_hint")
                background: null
                wrapMode: TextEdit.WrapAnywhere
                placeholderText: qsTr("login_Sign_hint")
                placeholderTextColor: AppTheme.displayMedium.color
                color: content.desktop ? AppTheme.bodySmall.color : AppTheme.bodyMedium.color
                font.pixelSize: content.desktop ? 12 : AppTheme.bodyMedium.size
                font.family: AppTheme.textFontFamily
                selectByMouse: true
                selectionColor: Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.35)
                cursorDelegate: TextCursor { shown: signField.cursorVisible }
                text: content.controller ? content.controller.signText : ""
                onTextChanged: if (content.controller && content.controller.signText !== text) content.controller.signText = text
            }
        }
    }
    CustomElevatedButton {
        objectName: "finishButton"
        visible: content.keyMode
        width: parent.width
        fontSize: content.buttonFont
        text: qsTr("finish")
        pressHandler: function() { content.controller.tapAuthorized() }
    }
}
