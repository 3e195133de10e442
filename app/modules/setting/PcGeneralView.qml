import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core
import Plovera.Screens

// The general sub-tab: launch at login, the proxy mode switches, the relay in use, language and
// theme. Its controller reads every value when the sub-tab opens and stores each change at once.
Item {
    id: view
    objectName: "pcGeneralView"
    readonly property alias controller: general

    PcGeneralController { id: general }
    Component.onCompleted: general.start()

    component FieldLabel: AppText {
        width: 144
        textStyle: AppTheme.bodyMedium
        font.weight: 500
    }
    component Divider: Rectangle {
        width: parent ? parent.width : 100
        height: 1
        color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.08)
    }
    component SwitchLine: Item {
        id: line
        property string name
        property bool on: false
        signal toggled()
        width: 300
        height: 32
        AppText {
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            text: line.name
            textStyle: AppTheme.bodyMedium
        }
        Image {
            objectName: line.objectName + "Image"
            Accessible.role: Accessible.CheckBox
            Accessible.name: line.name
            Accessible.checkable: true
            Accessible.checked: line.on
            Accessible.onToggleAction: line.toggled()
            Accessible.onPressAction: line.toggled()
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            width: 46
            height: 24
            sourceSize.width: Math.round(width * Screen.devicePixelRatio)
            sourceSize.height: Math.round(height * Screen.devicePixelRatio)
            smooth: true
            source: Ui.asset("assets/images/icon_switch_" + (line.on ? "on" : (AppTheme.isDark ? "off_black" : "off_white")) + ".png")
            MouseArea {
                anchors.fill: parent
                onClicked: line.toggled()
            }
        }
    }

    Column {
        width: parent.width
        spacing: 14

        Row {
            height: 32
            FieldLabel { text: qsTr("set_boot"); anchors.verticalCenter: parent.verticalCenter }
            CheckBox {
                id: boot
                objectName: "bootCheck"
                anchors.verticalCenter: parent.verticalCenter
                scale: 0.8
                padding: 0
                checked: general.launchAtLogin
                onToggled: general.setAutoLaunchConfig(checked)
                indicator: Rectangle {
                    readonly property color mark: boot.checked || boot.hovered || boot.pressed || boot.visualFocus
                                                  ? AppTheme.accentColor
                                                  : Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.5)
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 4
                    color: boot.checked ? mark : "transparent"
                    border.width: boot.checked ? 0 : 2
                    border.color: mark
                    TintedImage {
                        anchors.centerIn: parent
                        visible: boot.checked
                        width: 12
                        height: 8
                        asset: "assets/images/icon_select.png"
                        tint: "white"
                    }
                }
            }
            AppText {
                objectName: "bootTip"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 4
                text: qsTr("set_boot_tip")
                textStyle: AppTheme.headlineSmall
            }
        }
        Divider {}
        Row {
            FieldLabel { text: qsTr("set_agency_service"); topPadding: 6 }
            Column {
                spacing: 4
                SwitchLine {
                    objectName: "vpnSwitch"
                    name: "VPN"
                    on: general.vpnProxy
                    onToggled: general.toggleVpn()
                }
                SwitchLine {
                    objectName: "socksSwitch"
                    name: "Socks 5"
                    on: general.socksProxy
                    onToggled: general.toggleSocks()
                }
                SwitchLine {
                    objectName: "httpSwitch"
                    name: "HTTP Proxy"
                    on: general.httpProxy
                    onToggled: general.toggleHttp()
                }
            }
        }
        Divider {}
        Row {
            height: 32
            FieldLabel { text: qsTr("set_relay_node"); anchors.verticalCenter: parent.verticalCenter }
            ShowSelectWidget {
                objectName: "relaySelect"
                items: general.derpMenuItems
                value: general.usedDerpId
            }
        }
        Row {
            height: 32
            FieldLabel { text: qsTr("language") + ":"; anchors.verticalCenter: parent.verticalCenter }
            SelectWidget {
                objectName: "languageSelect"
                items: general.languageMenuItems
                value: general.currentLanguageCode
                changeHandler: function(code) { general.changeLocale(code) }
            }
        }
        Row {
            height: 32
            FieldLabel { text: qsTr("home_theme") + ":"; anchors.verticalCenter: parent.verticalCenter }
            SelectWidget {
                objectName: "themeSelect"
                items: general.themeMenuItems
                value: general.themeIndex
                changeHandler: function(index) { general.changeTheme(index) }
            }
        }
    }
}
