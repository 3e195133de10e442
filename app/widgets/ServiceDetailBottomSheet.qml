import QtQuick
import Plovera
import Plovera.Core

// One pinned service as it was when the sheet opened: its icon, name, address line and protocol
// tag; an HTTP-type service also gets the hint and the button that opens it in the browser.
ServiceSheetFrame {
    id: sheet
    objectName: "serviceDetailSheet"
    readonly property var controller: Registry.find("MobileHomeController")
    property var service: ({})
    readonly property bool isHttp: service.browserUrl ? service.browserUrl !== "" : false
    title: qsTr("home_service_details")

    function show(s) {
        service = s
        open()
    }

    Column {
        width: parent.width
        topPadding: 20
        spacing: 12
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100
            height: 100
            radius: 16
            color: AppTheme.scaffoldBackground
            TintedImage {
                anchors.centerIn: parent
                width: 50
                height: 50
                asset: sheet.service.icon ? sheet.service.icon : ""
            }
        }
        AppText {
            objectName: "detailName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: sheet.service.name ? sheet.service.name : ""
            textStyle: AppTheme.bodyMedium
        }
        AppText {
            objectName: "detailAddress"
            anchors.horizontalCenter: parent.horizontalCenter
            text: sheet.service.addressLine ? sheet.service.addressLine : ""
            textStyle: AppTheme.headlineSmall
        }
        Rectangle {
            objectName: "detailTagBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: tag.implicitWidth + 16
            height: 20
            radius: 10
            color: Qt.rgba(AppTheme.accentColor.r, AppTheme.accentColor.g, AppTheme.accentColor.b, 0.12)
            AppText {
                id: tag
                objectName: "detailTag"
                anchors.centerIn: parent
                text: sheet.service.tag ? sheet.service.tag : ""
                color: AppTheme.accentColor
                font.pixelSize: 10
            }
        }
        AppText {
            objectName: "detailVisitTip"
            visible: sheet.isHttp
            x: 20
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("home_service_visit_tip")
            textStyle: AppTheme.bodySmall
        }
        CustomElevatedButton {
            objectName: "detailAccess"
            visible: sheet.isHttp
            x: 20
            width: parent.width - 40
            text: qsTr("home_service_access")
            pressHandler: function() {
                const url = sheet.service.browserUrl
                sheet.close()
                sheet.controller.openService(url)
            }
        }
    }
}
