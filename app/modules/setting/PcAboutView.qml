import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The about sub-tab: logo, "Plovera <version>(<build>)", the feedback mail, the two policy links
// and the owner's notice.
Item {
    id: view
    objectName: "pcAboutView"

    PcAboutController { id: about }
    Component.onCompleted: about.readPackage()

    Column {
        anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 40 }
        spacing: 18

        TintedImage {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
            asset: "assets/images/logo_radius.png"
        }
        AppText {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            text: about.aboutLine
            textStyle: AppTheme.headlineMedium
        }
        CustomElevatedButton {
            objectName: "aboutFeedback"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            buttonHeight: 32
            fontSize: 14
            text: qsTr("home_feedback")
            pressHandler: function() { about.openFeedbackMail() }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            AppText {
                objectName: "aboutTerms"
                Accessible.role: Accessible.Link
                Accessible.onPressAction: about.openTermsOfService()
                text: qsTr("terms_service")
                textStyle: AppTheme.bodySmall
                color: AppTheme.accentColor
                MouseArea { anchors.fill: parent; onClicked: about.openTermsOfService() }
            }
            AppText {
                text: qsTr("and")
                textStyle: AppTheme.bodySmall
            }
            AppText {
                objectName: "aboutPrivacy"
                Accessible.role: Accessible.Link
                Accessible.onPressAction: about.openPrivacyPolicy()
                text: qsTr("privacy_policy")
                textStyle: AppTheme.bodySmall
                color: AppTheme.accentColor
                MouseArea { anchors.fill: parent; onClicked: about.openPrivacyPolicy() }
            }
        }
        AppText {
            objectName: "aboutNotice"
            anchors.horizontalCenter: parent.horizontalCenter
            text: about.noticeLine
            textStyle: AppTheme.headlineSmall
        }
    }
}
