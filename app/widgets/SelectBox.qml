import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// The closed selector box (240 x 32) with its pop-up list; base of SelectWidget and
// ShowSelectWidget. The shown title follows the owner's value: the first entry whose value equals
// it; when none does (or no value is given) the title stays as it was.
Rectangle {
    id: box
    property var items: []
    property var value
    property var changeHandler: null
    property bool showOnly: false
    property string shownTitle: ""
    readonly property alias popupOpen: popup.opened

    Accessible.role: Accessible.ComboBox
    Accessible.name: shownTitle
    Accessible.onPressAction: popup.open()
    width: 240
    height: 32
    radius: 6
    color: AppTheme.unselectedControlColor
    border.width: 1
    border.color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.12)

    function valueEquals(a, b) {
        if (a === b)
            return true
        if (a === undefined || b === undefined || a === null || b === null)
            return false
        return JSON.stringify(a) === JSON.stringify(b)
    }
    function initTitle() {
        if (value === undefined || value === null)
            return
        for (var i = 0; i < items.length; ++i) {
            if (valueEquals(items[i].value, value)) {
                shownTitle = items[i].title
                return
            }
        }
    }
    onValueChanged: initTitle()
    onItemsChanged: initTitle()
    Component.onCompleted: initTitle()

    AppText {
        objectName: "selectTitle"
        anchors { left: parent.left; leftMargin: 10; right: icon.left; rightMargin: 6; verticalCenter: parent.verticalCenter }
        elide: Text.ElideRight
        text: box.shownTitle
        textStyle: AppTheme.bodyMedium
    }
    TintedImage {
        id: icon
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 16
        height: 16
        asset: "assets/images/icon_updown.png"
        tint: AppTheme.iconColor
    }
    MouseArea {
        objectName: "selectBoxArea"
        anchors.fill: parent
        onClicked: popup.open()
    }

    Popup {
        id: popup
        objectName: "selectPopup"
        y: 34
        width: 240
        padding: 4
        background: Rectangle {
            radius: 6
            color: AppTheme.unselectedControlColor
            border.width: 1
            border.color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.12)
        }
        contentItem: Column {
            Repeater {
                model: box.items
                delegate: Rectangle {
                    id: row
                    objectName: "selectEntry" + index
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.title
                    Accessible.checkable: true
                    Accessible.checked: current
                    Accessible.onPressAction: hover.clicked(null)
                    readonly property bool current: box.valueEquals(modelData.value, box.value)
                    width: 232
                    height: 32
                    radius: 4
                    color: current ? Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.14)
                                   : (hover.containsMouse ? Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.05) : "transparent")
                    Row {
                        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
                        spacing: 8
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.title
                            textStyle: AppTheme.bodyMedium
                            color: box.showOnly ? Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.5)
                                                : (row.current ? AppTheme.accentColor : AppTheme.bodyMedium.color)
                        }
                        TintedImage {
                            objectName: "selectCheck"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: box.showOnly && row.current
                            width: 12
                            height: 8
                            asset: "assets/images/icon_select.png"
                        }
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            if (!box.showOnly && typeof box.changeHandler === "function")
                                box.changeHandler(modelData.value)
                            popup.close()
                        }
                    }
                }
            }
        }
    }
}
