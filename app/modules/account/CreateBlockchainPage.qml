import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core
import Plovera.Screens

// Network preparation: both steps run as soon as the page opens; the button retries from the step
// that failed and, once both succeeded, opens the home screen.
AccountPageFrame {
    id: page
    objectName: "createBlockchainPage"
    property string mnemonic
    title: qsTr("login_bc_network")

    CreateBlockchainController {
        id: controller
        objectName: "createBlockchainController"
        mnemonic: page.mnemonic
    }

    component StepCard: Rectangle {
        id: card
        property string titleKey
        property string hintKey
        property bool running: false
        property int status: 0
        width: page.contentWidth
        height: Math.max(72, texts.implicitHeight + 28)
        radius: 12
        color: AppTheme.backgroundColor
        Column {
            id: texts
            anchors { left: parent.left; leftMargin: 16; right: end.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 6
            AppText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr(card.titleKey)
                textStyle: AppTheme.headlineMedium
            }
            AppText {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr(card.hintKey)
                textStyle: AppTheme.headlineSmall
            }
        }
        Item {
            id: end
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            width: 24
            height: 24
            ProgressRing {
                objectName: "stepSpinner"
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: card.running
            }
            TintedImage {
                objectName: "stepFace"
                anchors.centerIn: parent
                Accessible.role: Accessible.Graphic
                Accessible.name: card.status === 1 ? qsTr("login_successful") : qsTr("login_failed")
                width: 22
                height: 22
                visible: card.status !== 0
                asset: card.status === 1 ? "assets/images/icon_check_face_right.png" : "assets/images/icon_check_face_sad.png"
            }
        }
    }

    AppText {
        width: page.contentWidth
        wrapMode: Text.Wrap
        text: qsTr("login_bc_network_tip")
        textStyle: AppTheme.headlineSmall
    }
    StepCard {
        objectName: "stepOneCard"
        titleKey: "login_init_network"
        hintKey: "login_init_network_tip"
        running: controller.currentStep === 1 && controller.stepOneStatus === 0
        status: controller.stepOneStatus
    }
    StepCard {
        objectName: "stepTwoCard"
        titleKey: "login_register_device"
        hintKey: "login_register_device_tip"
        running: controller.currentStep === 2 && controller.stepTwoStatus === 0
        status: controller.stepTwoStatus
    }
    Row {
        objectName: "resultLine"
        visible: controller.overallStatus !== 0
        spacing: 6
        TintedImage {
            anchors.verticalCenter: parent.verticalCenter
            width: controller.overallStatus === 1 ? 12 : 14
            height: controller.overallStatus === 1 ? 8 : 14
            asset: controller.overallStatus === 1 ? "assets/images/icon_check_right.png" : "assets/images/icon_tip_red.png"
        }
        Text {
            objectName: "resultText"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: controller.resultText
            color: controller.overallStatus === 1 ? "#3EAE7F" : "#E75F59"
            font.pixelSize: 12
            font.family: AppTheme.textFontFamily
        }
    }
    // Why it failed, in plain words (the details are in the file log).
    AppText {
        objectName: "reasonText"
        width: page.contentWidth
        visible: controller.overallStatus === 2 && text !== ""
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: controller.reasonText
        textStyle: AppTheme.headlineSmall
    }

    footer: CustomElevatedButton {
        objectName: "prepareButton"
        width: page.contentWidth
        text: controller.buttonText
        pressHandler: controller.buttonEnabled ? function() { controller.tap() } : null
    }
}
