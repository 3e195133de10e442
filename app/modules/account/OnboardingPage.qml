import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The welcome screen of a phone without an account: authorised login, create, restore, and the
// terms and privacy links at the foot.
Rectangle {
    id: page
    objectName: "onboardingPage"
    // The form that logout opens.
    property bool fromLogout: false
    color: AppTheme.scaffoldBackground

    OnboardingController {
        id: controller
        fromLogout: page.fromLogout
    }

    Flickable {
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: footLine.top; bottomMargin: 12 }
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: 24
            width: page.width - 48
            topPadding: Math.max(40, page.height * 0.12)
            spacing: 0
            TintedImage {
                objectName: "onboardingLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 92
                height: 100
                asset: "assets/images/logo_plv_theme.png"
            }
            Item { width: 1; height: 28 }
            AppText {
                objectName: "welcomeTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("welcome")
                textStyle: AppTheme.titleMedium
            }
            Item { width: 1; height: 10 }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("plovera_tip")
                textStyle: AppTheme.headlineSmall
            }
            Item { width: 1; height: controller.preparationInterrupted ? 24 : 48 }
            // A network preparation that did not finish: what happened and the road that finishes it.
            Rectangle {
                objectName: "interruptedNotice"
                visible: controller.preparationInterrupted
                width: parent.width
                height: visible ? notice.implicitHeight + 32 : 0
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: "#FFB020"
                Column {
                    id: notice
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8
                    Row {
                        width: parent.width
                        spacing: 8
                        TintedImage {
                            id: noticeIcon
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            asset: "assets/images/icon_warning.png"
                        }
                        AppText {
                            objectName: "interruptedTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - noticeIcon.width - parent.spacing
                            wrapMode: Text.Wrap
                            text: qsTr("prepare_interrupted_title")
                            textStyle: AppTheme.headlineMedium
                            font.weight: Font.Bold
                        }
                    }
                    AppText {
                        objectName: "interruptedTip"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: qsTr("prepare_interrupted_tip")
                        textStyle: AppTheme.headlineSmall
                    }
                    Item { width: 1; height: 4 }
                    CustomElevatedButton {
                        objectName: "interruptedRestoreButton"
                        width: parent.width
                        text: qsTr("prepare_interrupted_action")
                        pressHandler: function() { controller.tapRestoreInterrupted() }
                    }
                }
            }
            Item { width: 1; height: controller.preparationInterrupted ? 24 : 0 }
            CustomElevatedButton {
                objectName: "authorizedLoginButton"
                width: parent.width
                text: qsTr("authorized_login")
                pressHandler: function() { controller.tapLogin() }
            }
            Item { width: 1; height: 16 }
            CustomElevatedButton {
                objectName: "createAccountButton"
                width: parent.width
                text: qsTr("create_account")
                backgroundColor: "#9E66FF"
                pressHandler: function() { controller.tapCreateAccount() }
            }
            Item { width: 1; height: 28 }
            AppText {
                objectName: "restoreAccountLink"
                Accessible.role: Accessible.Button
                Accessible.onPressAction: controller.tapImportAccount()
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("restore_account")
                textStyle: AppTheme.headlineMedium
                color: AppTheme.accentColor
                font.weight: Font.Bold
                MouseArea {
                    objectName: "restoreAccountArea"
                    anchors.fill: parent
                    anchors.margins: -8
                    onClicked: controller.tapImportAccount()
                }
            }
            Item { width: 1; height: 6 }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("restore_account_tip")
                textStyle: AppTheme.headlineSmall
            }
        }
    }

    // One centred line: "login_info", the terms link, "and", the privacy link, "of_plovera".
    AppText {
        id: footLine
        objectName: "termsLine"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 24; rightMargin: 24; bottomMargin: 28 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        textStyle: AppTheme.headlineSmall
        linkColor: AppTheme.accentColor
        text: qsTr("login_info").replace(/\n/g, "<br>") + "<a href=\"terms\">" + qsTr("terms_service") + "</a>"
              + qsTr("and") + "<a href=\"privacy\">" + qsTr("privacy_policy") + "</a>" + qsTr("of_plovera")
        onLinkActivated: function(link) {
            if (link === "terms")
                controller.openTermsOfService()
            else
                controller.openPrivacyPolicy()
        }
    }
}
