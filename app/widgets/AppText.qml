import QtQuick
import Plovera
import Plovera.Core

// A text in one of the theme's text roles, in the system's Chinese font.
Text {
    property var textStyle: AppTheme.bodyMedium
    color: textStyle.color
    font.pixelSize: textStyle.size
    font.weight: textStyle.weight
    font.family: AppTheme.textFontFamily
}
