import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// A multi-line text box without outline on the theme's background colour: the paste fields and the
// read-only result box of the scan pages. `text` can be set from outside (a scanned code).
Rectangle {
    id: box
    objectName: "pasteArea"
    property alias text: area.text
    property string hintText
    // What a screen reader calls the box (its hint unless the page names it).
    property string accessibleName: hintText
    property bool readOnly: false
    property int minLines: 4
    property int fontSize: 14
    signal edited(string text)

    implicitWidth: parent ? parent.width : 300
    implicitHeight: Math.max(area.contentHeight, minLines * metrics.height) + 24
    color: AppTheme.backgroundColor
    radius: 8

    FontMetrics { id: metrics; font: area.font }

    TextArea {
        id: area
        objectName: "pasteTextArea"
        anchors { fill: parent; margins: 12 }
        padding: 0
        background: null
        wrapMode: TextArea.WrapAnywhere
        readOnly: box.readOnly
        color: AppTheme.bodyMedium.color
        font.pixelSize: box.fontSize
        font.family: AppTheme.textFontFamily
        selectByMouse: true
        selectionColor: Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.35)
        cursorDelegate: TextCursor { shown: area.cursorVisible && !box.readOnly }
        onTextChanged: box.edited(text)
        Accessible.name: box.accessibleName
    }
    AppText {
        objectName: "pasteHint"
        anchors { left: area.left; right: area.right; top: area.top }
        visible: area.length === 0 && area.preeditText === ""
        text: box.hintText
        textStyle: AppTheme.displayMedium
        font.pixelSize: box.fontSize
        wrapMode: Text.Wrap
    }
}
