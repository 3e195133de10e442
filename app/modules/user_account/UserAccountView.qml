import QtQuick
import Plovera
import Plovera.Core

// "/user_account": the account's address (a tap copies it), the mnemonic row on the main device,
// the password row, and logout.
Rectangle {
    id: page
    objectName: "userAccountView"
    readonly property var controller: Registry.find("UserAccountController")
    color: AppTheme.scaffoldBackground

    component SettingRow: Item {
        id: row
        property string label
        property string value
        signal tapped()
        width: parent ? parent.width : 300
        height: 52
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.description: value
        Accessible.onPressAction: tapped()
        AppText {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: row.label
            textStyle: AppTheme.headlineMedium
        }
        Row {
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 8
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: row.value
                textStyle: AppTheme.headlineSmall
            }
            TintedImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 12
                asset: "assets/images/icon_right.png"
                tint: AppTheme.iconColor
            }
        }
        MouseArea { anchors.fill: parent; onClicked: row.tapped() }
    }

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("account")
    }
    Flickable {
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; bottom: parent.bottom }
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 16
            width: page.width - 32
            topPadding: 12
            spacing: 16
            Rectangle {
                objectName: "accountCard"
                Accessible.role: Accessible.Button
                Accessible.name: page.controller ? page.controller.shortAddress : ""
                Accessible.description: qsTr("a11y_copy_address")
                Accessible.onPressAction: page.controller.copyAddress()
                width: parent.width
                height: 90
                radius: 12
                color: AppTheme.backgroundColor
                Row {
                    anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                    spacing: 14
                    TintedImage {
                        width: 50
                        height: 50
                        asset: "assets/images/icon_user_def.png"
                    }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        AppText {
                            objectName: "accountAddress"
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.controller ? page.controller.shortAddress : ""
                            textStyle: AppTheme.headlineLarge
                        }
                        TintedImage {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            asset: "assets/images/icon_copy.png"
                        }
                    }
                }
                MouseArea {
                    objectName: "accountAddressArea"
                    anchors.fill: parent
                    onClicked: page.controller.copyAddress()
                }
            }
            Rectangle {
                objectName: "securityCard"
                width: parent.width
                height: security.implicitHeight
                radius: 12
                color: AppTheme.backgroundColor
                Column {
                    id: security
                    width: parent.width
                    SettingRow {
                        objectName: "mnemonicRow"
                        visible: page.controller ? page.controller.isMainDevice : false
                        label: qsTr("account_security")
                        value: qsTr("account_mnemonic")
                        onTapped: page.controller.openBackup()
                    }
                    Rectangle {
                        objectName: "mnemonicDivider"
                        visible: page.controller ? page.controller.isMainDevice : false
                        x: 16
                        width: parent.width - 32
                        height: 1
                        color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.08)
                    }
                    SettingRow {
                        objectName: "passwordRow"
                        label: qsTr("login_security_code")
                        value: qsTr("account_change")
                        onTapped: page.controller.openLocalPwd()
                    }
                    AppText {
                        x: 16
                        width: parent.width - 32
                        wrapMode: Text.Wrap
                        bottomPadding: 16
                        text: qsTr("account_change_tip")
                        textStyle: AppTheme.headlineSmall
                    }
                }
            }
            CustomElevatedButton {
                objectName: "logoutButton"
                width: parent.width
                text: qsTr("button_logout")
                backgroundColor: AppTheme.backgroundColor
                textColor: AppTheme.accentColor
                pressHandler: function() { logoutSheet.open() }
            }
        }
    }
    LogoutSheet { id: logoutSheet }
}
