import QtQuick
import Plovera
import Plovera.Core

// A text in one of the theme's text roles, in the system's Chinese font. Screen readers read it as
// a static text; a text that acts as a link or button sets its own role.
Text {
    property var textStyle: AppTheme.bodyMedium
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    color: textStyle.color
    font.pixelSize: textStyle.size
    font.weight: textStyle.weight
    font.family: AppTheme.textFontFamily
}
