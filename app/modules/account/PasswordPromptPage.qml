import QtQuick
import Plovera
import Plovera.Core
import Plovera.Screens

// The six-digit passcode: set-up mode asks twice, verify mode once; a digit keypad with backspace
// and "Cancel" (digits and backspace also come from the keyboard); mismatches show a snack bar.
Rectangle {
    id: page
    objectName: "passwordPromptPage"
    property bool setUp: false
    property QtObject session: null
    color: AppTheme.scaffoldBackground
    focus: true

    PasscodePromptController {
        id: controller
        objectName: "passcodeController"
        setUp: page.setUp
        session: page.session
        onShowSnackBar: function(text) { snackBar.show(text) }
    }
    Component.onCompleted: {
        // Digits also come from the keyboard once the page stands in the window.
        Qt.callLater(page.forceActiveFocus)
        controller.runBiometricsCheck()
    }

    Keys.onPressed: function(event) {
        if (event.key >= Qt.Key_0 && event.key <= Qt.Key_9) {
            controller.typeDigit(event.key - Qt.Key_0)
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace) {
            controller.backspace()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape) {
            controller.cancel()
            event.accepted = true
        }
    }

    Column {
        id: header
        x: 24
        width: page.width - 48
        y: Math.max(48, page.height * 0.1)
        spacing: 12
        AppText {
            objectName: "passcodeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: controller.title
            textStyle: AppTheme.titleMedium
        }
        AppText {
            objectName: "passcodeMessage"
            visible: text !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: controller.message
            textStyle: AppTheme.headlineSmall
        }
        Item { width: 1; height: 16 }
        // The entry, keyed by the attempt counter: every attempt starts empty.
        Row {
            objectName: "passcodeDots"
            property int attempt: controller.attempts
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 18
            Repeater {
                model: 6
                delegate: Rectangle {
                    objectName: "passcodeDot"
                    required property int index
                    width: 14
                    height: 14
                    radius: 7
                    color: index < controller.entry.length ? AppTheme.accentColor : "transparent"
                    border.width: 1.5
                    border.color: index < controller.entry.length ? AppTheme.accentColor
                                                                  : Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.35)
                }
            }
        }
    }

    Grid {
        id: keypad
        objectName: "passcodeKeypad"
        columns: 3
        spacing: 14
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 40 }
        readonly property real key: Math.min(76, (page.width - 48 - 2 * spacing) / 3)
        Repeater {
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "cancel", "0", "back"]
            delegate: Rectangle {
                id: key
                required property string modelData
                readonly property bool digit: modelData !== "cancel" && modelData !== "back"
                objectName: "key:" + modelData
                Accessible.role: Accessible.Button
                Accessible.name: modelData === "cancel" ? "Cancel" : modelData === "back" ? qsTr("a11y_backspace") : modelData
                Accessible.onPressAction: area.clicked(null)
                width: keypad.key
                height: keypad.key * 0.8
                radius: 12
                color: digit ? (area.pressed ? Qt.darker(AppTheme.backgroundColor, 1.1) : AppTheme.backgroundColor) : "transparent"
                AppText {
                    anchors.centerIn: parent
                    visible: key.modelData !== "back"
                    text: key.modelData === "cancel" ? "Cancel" : key.modelData
                    textStyle: key.digit ? AppTheme.titleMedium : AppTheme.headlineMedium
                }
                TintedImage {
                    anchors.centerIn: parent
                    visible: key.modelData === "back"
                    width: 24
                    height: 18
                    asset: "assets/images/icon_backspace.png"
                    tint: AppTheme.iconColor
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    onClicked: {
                        if (key.modelData === "cancel")
                            controller.cancel()
                        else if (key.modelData === "back")
                            controller.backspace()
                        else
                            controller.typeDigit(Number(key.modelData))
                    }
                }
            }
        }
    }

    // The snack bar: 4 seconds at the foot, dismissed downwards.
    Rectangle {
        id: snackBar
        objectName: "snackBar"
        property string text
        property bool shown: false
        function show(message) {
            text = message
            shown = true
            hideTimer.restart()
        }
        width: page.width
        height: snackText.implicitHeight + 28
        y: shown ? page.height - height : page.height
        visible: y < page.height
        color: "#323232"
        Behavior on y { NumberAnimation { duration: 250 * Ui.motion; easing.type: Easing.OutCubic } }
        Text {
            id: snackText
            objectName: "snackText"
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 16 }
            wrapMode: Text.Wrap
            text: snackBar.text
            color: "white"
            font.pixelSize: 14
            font.family: AppTheme.textFontFamily
        }
        Timer {
            id: hideTimer
            interval: 4000
            onTriggered: snackBar.shown = false
        }
    }
}
