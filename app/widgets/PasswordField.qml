import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// A one-line password entry: hidden as "•", the hint while empty, the accent text cursor, on the
// theme's background colour (or `fillColor`) with an accent outline while focused and
// `outlineColor` (none by default) otherwise.
TextField {
    id: field
    objectName: "passwordField"
    property string hintText
    property color fillColor: AppTheme.backgroundColor
    property color outlineColor: "transparent"
    implicitWidth: parent ? parent.width : 300
    implicitHeight: 48
    echoMode: TextInput.Password
    passwordCharacter: "•"
    // Screen readers read the hint as the field's description; a password field has no name.
    placeholderText: hintText
    placeholderTextColor: AppTheme.displayMedium.color
    color: AppTheme.bodyMedium.color
    font.pixelSize: 14
    font.family: AppTheme.textFontFamily
    leftPadding: 14
    rightPadding: 14
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    selectionColor: Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.35)
    cursorDelegate: TextCursor { shown: field.cursorVisible }
    background: Rectangle {
        objectName: "fieldBackground"
        radius: 10
        color: field.fillColor
        border.width: field.activeFocus || field.outlineColor.a > 0 ? 1 : 0
        border.color: field.activeFocus ? AppTheme.accentColor : field.outlineColor
    }
}
