import QtQuick
import QtQuick.Controls
import Plovera
import Plovera.Core

// The four check rows of the diagnosis (both layouts): network configuration, relay point, exit
// device and selected exit, each a name on the left and its state on the right.
Column {
    id: rows
    // A `DiagnosisRun` (the mobile controller or the desktop sub-tab's state).
    property var run: null
    property real rowHeight: 44
    property real sidePadding: 14
    property var nameStyle: AppTheme.headlineSmall
    property var valueStyle: AppTheme.headlineSmall

    component Spinner: ProgressRing {
        width: 12
        height: 12
    }
    component CheckRow: Item {
        id: row
        property string name
        // A check row: a spinner while it runs, then its normal mark when passed or the red
        // "unavailable" when failed. Otherwise a text row.
        property bool isCheck: true
        property bool passed: false
        property bool failed: false
        property bool waiting: true
        property string value
        width: rows.width
        height: rows.rowHeight
        AppText {
            objectName: "checkName"
            anchors { left: parent.left; leftMargin: rows.sidePadding; verticalCenter: parent.verticalCenter }
            width: parent.width / 2 - rows.sidePadding
            elide: Text.ElideRight
            text: row.name
            textStyle: rows.nameStyle
        }
        Row {
            objectName: "checkNormal"
            anchors { right: parent.right; rightMargin: rows.sidePadding; verticalCenter: parent.verticalCenter }
            visible: row.isCheck && row.passed
            spacing: 6
            TintedImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 5.5
                asset: "assets/images/icon_check_right.png"
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("diagnosis_normal")
                textStyle: rows.valueStyle
            }
        }
        Row {
            objectName: "checkFailed"
            anchors { right: parent.right; rightMargin: rows.sidePadding; verticalCenter: parent.verticalCenter }
            visible: row.isCheck && row.failed
            spacing: 6
            TintedImage {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                asset: "assets/images/icon_tip_red.png"
            }
            AppText {
                objectName: "checkFailedText"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("set_unavailable")
                textStyle: rows.valueStyle
                color: "#F37373"
            }
        }
        AppText {
            objectName: "checkValue"
            anchors { right: parent.right; rightMargin: rows.sidePadding; verticalCenter: parent.verticalCenter }
            width: Math.min(implicitWidth, parent.width / 2 - rows.sidePadding)
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
            visible: !row.isCheck && !row.waiting
            text: row.value
            textStyle: rows.valueStyle
        }
        Spinner {
            objectName: "checkSpinner"
            anchors { right: parent.right; rightMargin: rows.sidePadding; verticalCenter: parent.verticalCenter }
            visible: row.isCheck ? !row.passed && !row.failed : row.waiting
        }
    }
    component Line: Rectangle {
        x: rows.sidePadding
        width: rows.width - 2 * rows.sidePadding
        height: 1
        color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.08)
    }

    CheckRow {
        objectName: "rowNetConfig"
        name: qsTr("diagnosis_net_config")
        passed: rows.run ? rows.run.internetStatus === 1 : false
        failed: rows.run ? rows.run.internetStatus === 2 : false
    }
    Line {}
    CheckRow {
        objectName: "rowRelay"
        name: qsTr("universal_fu_point")
        passed: rows.run ? rows.run.derpStatus === 1 : false
        failed: rows.run ? rows.run.derpStatus === 2 : false
    }
    Line {}
    CheckRow {
        objectName: "rowExitNode"
        name: qsTr("diagnosis_as_export")
        isCheck: false
        waiting: rows.run ? rows.run.isChecking : true
        value: rows.run ? rows.run.exitNodeText : ""
    }
    Line {}
    CheckRow {
        objectName: "rowExitIp"
        name: qsTr("diagnosis_select_export")
        isCheck: false
        waiting: rows.run ? rows.run.isChecking : true
        value: rows.run ? rows.run.exitIpText : ""
    }
}
