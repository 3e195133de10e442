import QtQuick
import Plovera
import Plovera.Core

// "/start": the splash. The scaffold colour in the rounded frame with the logo a little above the
// centre; it stays until the router replaces it.
Item {
    id: page
    objectName: "routeView"
    // Looking the controller up creates it; it routes once this page has drawn its first frame.
    readonly property var controller: Registry.find("RouteController")

    // The splash is one rounded rectangle: it draws its own corners, so it needs no clip (and the
    // first frame none of the graphical effects a clip of other content takes).
    Rectangle {
        anchors.fill: parent
        radius: 12
        antialiasing: true
        color: AppTheme.scaffoldBackground
        border.width: 1
        border.color: Qt.rgba(AppTheme.iconColor.r, AppTheme.iconColor.g, AppTheme.iconColor.b, 0.06)
        // Decoded while the application starts (prefetchFirstScreen asks for this size).
        Image {
            objectName: "splashLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -parent.height * 0.06
            width: 80
            height: 80
            source: "image://prefetched/assets/images/logo_plv_theme.png"
            sourceSize.width: Math.round(width * Screen.devicePixelRatio)
            sourceSize.height: Math.round(height * Screen.devicePixelRatio)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
    }
}
