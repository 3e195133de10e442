import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// A multi-line entry (4 to 10 visible lines) on the theme's background colour with a clear
// button at its end. Every edit calls `changeHandler` with the whole text; the clear button
// empties the field and calls it with "".
Rectangle {
    id: field
    objectName: "customTextField"
    property string initialText
    property var changeHandler: null
    property int maxLines: 10
    property int minLines: 4
    property string hintText
    property int textAlignment: Text.AlignLeft
    property bool hasText: false
    readonly property alias text: area.text
    property bool _ready: false
    property bool _clearing: false

    readonly property real lineHeight: metrics.height
    implicitWidth: parent ? parent.width : 300
    implicitHeight: Math.min(Math.max(area.lineCount, minLines), maxLines) * lineHeight + 24
    color: AppTheme.backgroundColor
    radius: 8

    FontMetrics { id: metrics; font: area.font }

    function notify(text) {
        if (typeof changeHandler === "function")
            changeHandler(text)
        var nowHas = text.length > 0
        if (nowHas !== hasText)
            hasText = nowHas
    }
    function clear() {
        _clearing = true
        area.text = ""
        _clearing = false
        notify("")
    }

    Flickable {
        id: flick
        anchors { left: parent.left; right: clearButton.left; top: parent.top; bottom: parent.bottom; margins: 12; rightMargin: 4 }
        clip: true
        contentWidth: width
        TextArea.flickable: TextArea {
            id: area
            objectName: "textArea"
            padding: 0
            background: null
            wrapMode: TextArea.Wrap
            horizontalAlignment: field.textAlignment
            color: AppTheme.bodyMedium.color
            font.pixelSize: 14
            font.family: AppTheme.textFontFamily
            selectByMouse: true
            selectionColor: Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.35)
            cursorDelegate: TextCursor { shown: area.cursorVisible }
            onTextChanged: if (field._ready && !field._clearing) field.notify(text)
            Accessible.name: field.hintText
        }
    }
    // The hint wraps at word boundaries inside the field's minimum lines and is elided only after them.
    AppText {
        id: hint
        objectName: "hintText"
        anchors { left: flick.left; right: flick.right; top: flick.top }
        visible: area.length === 0 && area.preeditText === ""
        text: field.hintText
        textStyle: AppTheme.displayMedium
        font.pixelSize: area.font.pixelSize
        horizontalAlignment: field.textAlignment
        wrapMode: Text.Wrap
        maximumLineCount: field.minLines
        elide: Text.ElideRight
    }
    Item {
        id: clearButton
        objectName: "clearButton"
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("a11y_clear")
        Accessible.onPressAction: field.clear()
        width: 33
        height: 33
        anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 4 }
        TintedImage {
            anchors.centerIn: parent
            width: 17
            height: 17
            asset: "assets/images/icon_clear.png"
            tint: AppTheme.iconColor
        }
        MouseArea { anchors.fill: parent; onClicked: field.clear() }
    }
    Component.onCompleted: {
        area.text = initialText
        hasText = area.text.length > 0
        _ready = true
    }
}
