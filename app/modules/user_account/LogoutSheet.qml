import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// Confirms logout: it closes by dragging, from its barrier, or with "button_cancel"; "button_logout"
// closes it and then starts logout without waiting for it.
BottomSheet {
    id: sheet
    objectName: "logoutSheet"
    enableDrag: true
    isDismissible: true
    cornerRadius: 24

    LogoutAction { id: logoutAction }

    Column {
        x: 16
        width: parent.width - 32
        spacing: 16
        AppText {
            objectName: "logoutTitle"
            text: qsTr("button_logout")
            textStyle: AppTheme.headlineLarge
        }
        InfoCards {
            objectName: "logoutInfo"
            width: parent.width
            texts: [qsTr("set_logout_tip")]
        }
        CustomElevatedButton {
            objectName: "logoutConfirm"
            width: parent.width
            text: qsTr("button_logout")
            pressHandler: function() {
                sheet.close()
                logoutAction.start()
            }
        }
        CustomElevatedButton {
            objectName: "logoutCancel"
            width: parent.width
            text: qsTr("button_cancel")
            backgroundColor: AppTheme.scaffoldBackground
            textColor: AppTheme.accentColor
            pressHandler: function() { sheet.close() }
        }
        Item { width: 1; height: 16 }
    }
}
