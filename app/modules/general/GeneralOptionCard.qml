import QtQuick
import Plovera
import Plovera.Core

// A card of rows (8-pixel corners) with a thin divider under every row but the last. `rows` holds
// {label, value, checked, showChevron}; a tap on row i emits `rowTapped(i)`.
Rectangle {
    id: card
    property var rows: []
    property string rowNamePrefix: "row"
    signal rowTapped(int index)
    width: parent ? parent.width : 300
    height: column.implicitHeight
    radius: 8
    color: AppTheme.backgroundColor

    Column {
        id: column
        width: parent.width
        Repeater {
            model: card.rows
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label + (modelData.value ? ", " + modelData.value : "")
                Accessible.checkable: modelData.checked !== undefined
                Accessible.checked: modelData.checked === true
                Accessible.onPressAction: card.rowTapped(index)
                objectName: card.rowNamePrefix + index
                width: column.width
                height: 50
                AppText {
                    objectName: "rowLabel"
                    anchors { left: parent.left; leftMargin: 16; right: trailing.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    elide: Text.ElideRight
                    text: row.modelData.label
                    textStyle: AppTheme.headlineMedium
                }
                Row {
                    id: trailing
                    anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    AppText {
                        objectName: "rowValue"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: text !== ""
                        width: Math.min(implicitWidth, row.width * 0.5)
                        elide: Text.ElideRight
                        text: row.modelData.value || ""
                        textStyle: AppTheme.headlineSmall
                    }
                    TintedImage {
                        objectName: "rowCheck"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.modelData.checked === true
                        width: 12
                        height: 8
                        asset: "assets/images/icon_select.png"
                        tint: row.modelData.checkTint !== undefined ? row.modelData.checkTint : "transparent"
                    }
                    TintedImage {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.modelData.showChevron === true
                        width: 6
                        height: 12
                        asset: "assets/images/icon_right.png"
                        tint: AppTheme.iconColor
                    }
                }
                Rectangle {
                    visible: row.index < card.rows.length - 1
                    anchors.bottom: parent.bottom
                    x: 16
                    width: parent.width - 32
                    height: 1
                    color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.08)
                }
                MouseArea { anchors.fill: parent; onClicked: card.rowTapped(row.index) }
            }
        }
    }
}
