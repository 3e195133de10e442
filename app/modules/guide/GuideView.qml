import QtQuick
import Plovera
import Plovera.Core

// "/guide": three introduction pages with a skip link, the page dots and the next / done button.
Rectangle {
    id: page
    objectName: "guideView"
    readonly property var controller: Registry.find("GuideController")
    // The controller goes with the route, a moment before this page: nothing is read from it then.
    readonly property bool lastPage: controller ? controller.lastPage : false
    readonly property int pageIndex: controller ? controller.pageIndex : 0
    readonly property int pageCount: controller ? controller.pageCount : 0
    color: AppTheme.scaffoldBackground

    Connections {
        target: page.controller
        function onMoveToPage(index) {
            pager.cancelFlick()
            pager.currentIndex = index
        }
    }

    AppText {
        id: skip
        objectName: "guideSkip"
        visible: !page.lastPage
        Accessible.role: Accessible.Button
        Accessible.onPressAction: page.controller.skip()
        anchors { right: parent.right; top: parent.top; rightMargin: 24; topMargin: 16 }
        padding: 6
        text: qsTr("guide_skip")
        color: AppTheme.accentColor
        font.pixelSize: 15
        MouseArea {
            objectName: "guideSkipArea"
            anchors.fill: parent
            onClicked: page.controller.skip()
        }
    }

    ListView {
        id: pager
        objectName: "guidePager"
        anchors { left: parent.left; right: parent.right; top: skip.bottom; topMargin: 24; bottom: dots.top; bottomMargin: 24 }
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 300 * Ui.motion
        highlightMoveVelocity: -1
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // The pages are made once the pager has its width: made before, every page would be laid out
        // in a view of no width and decode its picture for a box that is not the one it is drawn in.
        model: width > 0 ? page.pageCount : 0
        onCurrentIndexChanged: if (page.controller) page.controller.updatePageIndex(currentIndex)
        delegate: Item {
            objectName: "guidePage" + index
            width: pager.width
            height: pager.height
            Column {
                width: parent.width
                spacing: 0
                TintedImage {
                    objectName: "guideImage"
                    width: parent.width
                    height: 240
                    asset: page.controller ? page.controller.images[index] : ""
                }
                Item { width: 1; height: 32 }
                AppText {
                    objectName: "guideTitle"
                    x: 24
                    width: parent.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.controller ? page.controller.titles[index] : ""
                    textStyle: AppTheme.titleMedium
                }
                Item { width: 1; height: 12 }
                AppText {
                    objectName: "guideTip"
                    x: 32
                    width: parent.width - 64
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                    text: page.controller ? page.controller.tips[index] : ""
                    textStyle: AppTheme.headlineSmall
                }
            }
        }
    }

    Row {
        id: dots
        objectName: "guideDots"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: button.top; bottomMargin: 36 }
        spacing: 6
        Repeater {
            model: page.pageCount
            delegate: Rectangle {
                objectName: "guideDot" + index
                readonly property bool current: page.pageIndex === index
                width: current ? 40 : 6
                height: 6
                radius: 3
                color: current ? AppTheme.accentColor : "#D8D8DE"
                Behavior on width { NumberAnimation { duration: 300 * Ui.motion } }
                Behavior on color { ColorAnimation { duration: 300 * Ui.motion } }
            }
        }
    }

    CustomElevatedButton {
        id: button
        objectName: "guideButton"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; leftMargin: 24; rightMargin: 24; bottomMargin: 40 }
        text: page.lastPage ? qsTr("guide_done") : qsTr("guide_next")
        pressHandler: function() { page.controller.done() }
    }
}
