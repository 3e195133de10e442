import QtQuick
import Qt5Compat.GraphicalEffects
import Plovera
import Plovera.Core

// The approval sheet of a WalletConnect proposal or request, over a barrier that blocks the page
// below. Only its buttons close it: a tap on the barrier or the back action leaves it open.
Item {
    id: root
    objectName: "wcDataView"
    required property var sheet
    anchors.fill: parent
    Accessible.role: Accessible.Dialog
    Accessible.name: sheet.title
    focus: true
    Keys.onBackPressed: (event) => { event.accepted = true }
    Keys.onEscapePressed: (event) => { event.accepted = true }

    Rectangle {
        objectName: "wcBarrier"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.8)
        MouseArea { anchors.fill: parent; onClicked: {} }
    }

    Rectangle {
        id: panel
        objectName: "wcSheetPanel"
        property real slide: 0
        width: parent.width
        height: Math.min(column.implicitHeight + 48, root.height)
        y: root.height - height * slide
        radius: 16
        color: AppTheme.backgroundColor
        Component.onCompleted: slide = 1
        Behavior on slide { NumberAnimation { duration: 150 * Ui.motion } }
        // Square lower corners.
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 16; color: parent.color }
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
            spacing: 0

            AppText {
                objectName: "wcTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.sheet.title
                textStyle: AppTheme.headlineLarge
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 35 }

            Item {
                objectName: "wcIconBlock"
                visible: root.sheet.icon !== ""
                width: parent.width
                height: visible ? 76 : 0
                // The peer's icon, 60 x 60 with corners rounded to 12 (drawn into a layer masked by a
                // rounded rectangle), fading in over the local placeholder image.
                Item {
                    objectName: "wcIconFrame"
                    width: 60
                    height: 60
                    anchors.horizontalCenter: parent.horizontalCenter
                    layer.enabled: true
                    layer.smooth: true
                    layer.effect: OpacityMask {
                        maskSource: Rectangle {
                            width: 60
                            height: 60
                            radius: 12
                            antialiasing: true
                        }
                    }
                    TintedImage {
                        objectName: "wcIconPlaceholder"
                        anchors.fill: parent
                        asset: "assets/images/icon_placeholder.png"
                        fillMode: Image.PreserveAspectCrop
                        opacity: 1 - icon.opacity
                    }
                    Image {
                        id: icon
                        objectName: "wcIcon"
                        anchors.fill: parent
                        source: root.sheet.icon
                        sourceSize.width: 180
                        sourceSize.height: 180
                        fillMode: Image.PreserveAspectFit
                        opacity: status === Image.Ready ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 300 * Ui.motion } }
                    }
                }
            }

            Rectangle {
                objectName: "wcMetaBox"
                width: parent.width
                height: Math.min(metaColumn.implicitHeight + 24, 130)
                radius: 8
                color: AppTheme.scaffoldBackground
                clip: true
                Column {
                    id: metaColumn
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                    spacing: 6
                    Repeater {
                        model: [
                            { label: qsTr("wc_dialog_name"), value: root.sheet.name, key: "Name" },
                            { label: qsTr("wc_dialog_url"), value: root.sheet.url, key: "Url" },
                            { label: qsTr("wc_dialog_desc"), value: root.sheet.desc, key: "Desc" }
                        ]
                        delegate: Row {
                            required property var modelData
                            width: metaColumn.width
                            spacing: 8
                            AppText {
                                id: label
                                objectName: "wcLabel" + parent.modelData.key
                                text: parent.modelData.label + ":"
                            }
                            AppText {
                                objectName: "wcValue" + parent.modelData.key
                                visible: parent.modelData.value !== ""
                                width: parent.width - label.width - 8
                                horizontalAlignment: Text.AlignRight
                                text: parent.modelData.value
                                color: Qt.rgba(textStyle.color.r, textStyle.color.g, textStyle.color.b, 0.5)
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            Item { width: 1; height: 16; visible: root.sheet.data !== "" }
            Item { objectName: "wcDataGap"; width: 1; height: 48; visible: root.sheet.data === "" }
            Rectangle {
                objectName: "wcDataBox"
                visible: root.sheet.data !== ""
                width: parent.width
                height: Math.min(dataText.implicitHeight + 24, Math.max(80, root.height - 365))
                radius: 8
                color: AppTheme.scaffoldBackground
                Flickable {
                    anchors { fill: parent; margins: 12 }
                    contentHeight: dataText.implicitHeight
                    clip: true
                    flickableDirection: Flickable.VerticalFlick
                    AppText {
                        id: dataText
                        objectName: "wcData"
                        width: parent.width
                        text: root.sheet.data
                        wrapMode: Text.WrapAnywhere
                    }
                }
            }
            Item { width: 1; height: 24 }

            CustomElevatedButton {
                objectName: "wcGotIt"
                visible: root.sheet.infoOnly
                width: parent.width
                text: qsTr("wc_got_it")
                pressHandler: root.sheet.busy ? null : function() { root.sheet.approve() }
            }
            Row {
                visible: !root.sheet.infoOnly
                width: parent.width
                spacing: 16
                CustomElevatedButton {
                    objectName: "wcReject"
                    width: (parent.width - 16) / 2
                    text: qsTr("auth_reject")
                    backgroundColor: AppTheme.backgroundColor
                    textColor: AppTheme.accentColor
                    pressHandler: root.sheet.busy ? null : function() { root.sheet.reject() }
                }
                CustomElevatedButton {
                    objectName: "wcApprove"
                    width: (parent.width - 16) / 2
                    text: qsTr("auth_approve")
                    pressHandler: root.sheet.busy ? null : function() { root.sheet.approve() }
                }
            }
        }
    }
}
