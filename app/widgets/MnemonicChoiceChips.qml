import QtQuick
import Plovera
import Plovera.Core

// One word chip: "<n>. word" when the index is shown, a solid or dotted border, the theme's
// background colour, and a tap with a splash when a tap action is given.
Item {
    id: chip
    property int index: 0
    property string word
    property bool showIndex: true
    property var tapAction: null
    property var chipStyle: null
    // The default style merged with `chipStyle`: each field the chip's style sets wins.
    readonly property var resolved: {
        var out = { borderColor: "transparent", borderWidth: 0, borderRadius: 10, isDotted: false,
                    splashColor: AppTheme.accentColor }
        if (chipStyle)
            for (var k in chipStyle)
                if (chipStyle[k] !== undefined && chipStyle[k] !== null)
                    out[k] = chipStyle[k]
        return out
    }
    readonly property bool tappable: typeof tapAction === "function"
    objectName: "chip:" + word
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: showIndex ? (index + 1) + ". " + word : word
    Accessible.onPressAction: if (tappable) tapAction()

    implicitWidth: content.implicitWidth + 24
    implicitHeight: 36

    Rectangle {
        anchors.fill: parent
        radius: chip.resolved.borderRadius
        color: AppTheme.backgroundColor
        border.width: chip.resolved.isDotted ? 0 : chip.resolved.borderWidth
        border.color: chip.resolved.borderColor
    }
    DottedBorder {
        objectName: "dottedBorder"
        anchors.fill: parent
        visible: chip.resolved.isDotted
        radius: chip.resolved.borderRadius
        lineWidth: Math.max(1, chip.resolved.borderWidth)
        color: AppTheme.accentColor
    }
    Rectangle {
        anchors.fill: parent
        radius: chip.resolved.borderRadius
        visible: area.pressed
        color: Qt.rgba(Qt.color(chip.resolved.splashColor).r, Qt.color(chip.resolved.splashColor).g,
                       Qt.color(chip.resolved.splashColor).b, Qt.color(chip.resolved.splashColor).a * 0.3)
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        AppText {
            objectName: "chipIndex"
            Accessible.ignored: true
            visible: chip.showIndex
            text: (chip.index + 1) + "."
            textStyle: AppTheme.bodyMedium
            opacity: 0.6
        }
        AppText {
            objectName: "chipWord"
            Accessible.ignored: true
            text: chip.word
            textStyle: AppTheme.bodyMedium
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: chip.tappable
        onClicked: chip.tapAction()
    }
}
