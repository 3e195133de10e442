import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The desktop settings' diagnosis sub-tab: basic information, the four check rows and the result
// with the button that starts another run. Its state is created with the sub-tab and starts the
// first run at once.
Item {
    id: view
    objectName: "pcDiagnosisView"
    // Created with the sub-tab and dropped with it.
    readonly property PcDiagnosisState diagnosisState: PcDiagnosisState {}
    readonly property bool running: view.diagnosisState.isRunning
    readonly property real labelWidth: 174
    implicitWidth: 560
    implicitHeight: 460

    Component.onCompleted: diagnosisState.init()

    component Label: AppText {
        width: view.labelWidth
        textStyle: AppTheme.headlineMedium
    }
    component Divider: Rectangle {
        width: parent ? parent.width : view.width
        height: 1
        color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.08)
    }

    Column {
        id: column
        width: view.width
        topPadding: 20
        spacing: 20

        Row {
            objectName: "basicInfoSection"
            Label { text: qsTr("diagnosis_basic_info") + ":" }
            Column {
                spacing: 8
                width: column.width - view.labelWidth
                AppText {
                    objectName: "clientVersionLine"
                    width: parent.width
                    elide: Text.ElideRight
                    text: qsTr("diagnosis_client_version") + " " + view.diagnosisState.clientVersion
                    textStyle: AppTheme.headlineSmall
                }
                AppText {
                    objectName: "systemVersionLine"
                    width: parent.width
                    elide: Text.ElideRight
                    text: qsTr("diagnosis_system_version") + " " + view.diagnosisState.systemVersion
                    textStyle: AppTheme.headlineSmall
                }
            }
        }
        Divider {}
        Row {
            objectName: "internetSection"
            Label {
                height: 32
                verticalAlignment: Text.AlignVCenter
                text: qsTr("set_internet_connect")
            }
            DiagnosisCheckRows {
                width: 280
                run: view.diagnosisState
                rowHeight: 32
                sidePadding: 0
            }
        }
        Divider {}
        Row {
            objectName: "resultSection"
            Label { text: qsTr("set_diagnostic_result") }
            Column {
                width: column.width - view.labelWidth
                spacing: 10
                AppText {
                    objectName: "resultLine"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: view.running ? qsTr("diagnosis_diagnosing") : view.diagnosisState.resultText
                    color: view.running ? AppTheme.accentColor : (view.diagnosisState.resultGood ? "#3EAE7F" : "#F37373")
                    font.pixelSize: 16
                    font.weight: 600
                }
                AppText {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("set_diagnostic_result_tip")
                    textStyle: AppTheme.bodySmall
                }
                CustomElevatedButton {
                    objectName: "diagnosisButton"
                    width: 160
                    buttonHeight: 32
                    fontSize: 14
                    text: qsTr("diagnosis_re")
                    pressHandler: function() { view.diagnosisState.restart() }
                }
            }
        }
    }
}
