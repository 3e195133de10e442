import QtQuick
import Plovera
import Plovera.Core

// The desktop main frame: a rounded panel with the 200-wide sidebar (logo, the three tabs, the
// account footer) and, beside it, the title bar above the selected tab's page. Opening it sizes
// the window to 800 x 600 (also its minimum), shows it and selects tab 0.
Item {
    id: frame
    objectName: "desktopTabPage"
    property bool opened: false

    function open() {
        if (opened)
            return
        var w = Window.window
        if (!w) {
            Qt.callLater(open)
            return
        }
        opened = true
        WindowFrame.applySize(w, 800, 600)
        WindowFrame.show(w)
        DesktopTabs.frameOpened()
    }
    Component.onCompleted: open()

    TopClipRect {
        anchors.fill: parent
        anchors.topMargin: 1
        radius: 12

        Rectangle {
            id: panel
            anchors.fill: parent
            radius: 12
            color: AppTheme.scaffoldBackground
            border.width: 1
            border.color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.06)

            Item {
                id: sidebar
                objectName: "sidebar"
                width: DesktopTabs.extended ? 200 : 70
                Behavior on width { NumberAnimation { duration: 300 * Ui.motion } }
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                clip: true

                TintedImage {
                    objectName: "sidebarLogo"
                    x: 20
                    y: 24
                    height: 28
                    width: 112
                    horizontalAlignment: Image.AlignLeft
                    asset: AppTheme.isDark ? "assets/images/logo_plovera_white.png" : "assets/images/logo_plovera_black.png"
                }
                Column {
                    y: 84
                    x: 12
                    width: sidebar.width - 24
                    spacing: 6
                    Repeater {
                        model: DesktopTabs.tabs
                        delegate: Rectangle {
                            id: item
                            objectName: "sidebarItem" + index
                            readonly property bool selected: DesktopTabs.selectedIndex === index
                            Accessible.role: Accessible.PageTab
                            Accessible.name: qsTr(modelData.labelKey)
                            Accessible.selectable: true
                            Accessible.selected: selected
                            Accessible.onPressAction: DesktopTabs.selectIndex(index)
                            width: parent.width
                            height: 42
                            radius: 8
                            color: selected ? Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.12)
                                            : (hover.containsMouse ? Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.04) : "transparent")
                            Row {
                                anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
                                spacing: 12
                                TintedImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 20
                                    height: 20
                                    asset: modelData.icon
                                    tint: item.selected ? AppTheme.accentColor : AppTheme.bodyMedium.color
                                }
                                AppText {
                                    objectName: "sidebarLabel" + index
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr(modelData.labelKey)
                                    textStyle: AppTheme.headlineMedium
                                    color: item.selected ? AppTheme.accentColor : AppTheme.bodyMedium.color
                                }
                            }
                            MouseArea {
                                id: hover
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: DesktopTabs.selectIndex(index)
                            }
                        }
                    }
                }
                Item {
                    id: footer
                    objectName: "sidebarFooter"
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 16 }
                    height: 54
                    MouseArea {
                        objectName: "footerArea"
                        anchors.fill: parent
                        onClicked: DesktopTabs.selectIndex(2)
                    }
                    Row {
                        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                        spacing: 10
                        TintedImage {
                            width: 38
                            height: 38
                            asset: "assets/images/icon_user_def.png"
                        }
                        AppText {
                            objectName: "footerAddress"
                            anchors.verticalCenter: parent.verticalCenter
                            Accessible.role: Accessible.Button
                            Accessible.description: qsTr("a11y_copy_address")
                            Accessible.onPressAction: footerAddressArea.clicked(null)
                            text: Ui.textOverflow(DesktopTabs.walletAddress)
                            textStyle: AppTheme.bodyMedium
                            MouseArea {
                                id: footerAddressArea
                                objectName: "footerAddressArea"
                                anchors.fill: parent
                                anchors.margins: -6
                                onClicked: {
                                    Ui.copyText(DesktopTabs.walletAddress)
                                    Overlays.showToast(qsTr("login_copied"))
                                }
                            }
                        }
                    }
                }
            }

            Item {
                anchors { left: sidebar.right; right: parent.right; top: parent.top; bottom: parent.bottom }
                // Drawn only in a frameless window (the flags start-up gives the window on each system).
                WindowTitleBar {
                    id: titleBar
                    width: parent.width
                }
                Loader {
                    id: body
                    objectName: "tabBody"
                    anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
                    readonly property int index: DesktopTabs.selectedIndex
                    readonly property var tab: index >= 0 && index < DesktopTabs.tabs.length ? DesktopTabs.tabs[index] : null
                    // Every selection builds its page anew.
                    function rebuild() {
                        source = ""
                        sourceComponent = undefined
                        if (!tab)
                            sourceComponent = notFound
                        else if (tab.page.toString() !== "")
                            source = tab.page
                    }
                    readonly property string key: index + "|" + (tab ? tab.page : "")
                    onKeyChanged: rebuild()
                    Component.onCompleted: rebuild()
                }
                Component {
                    id: notFound
                    Item {
                        AppText {
                            objectName: "notFoundText"
                            anchors.centerIn: parent
                            text: "Not found page"
                            textStyle: AppTheme.headlineSmall
                        }
                    }
                }
            }
        }
    }
}
