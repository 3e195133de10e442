import QtQuick
import Plovera
import Plovera.Core

// "/theme": follow the system, dark or light, the current choice checked; a tap switches the whole
// application at once and the picker stays open.
Rectangle {
    id: page
    objectName: "themeView"
    readonly property var controller: Registry.find("ThemeController")
    readonly property var themeKeys: ["follow_system", "theme_dark", "theme_light"]
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("home_theme")
    }
    GeneralOptionCard {
        objectName: "themeCard"
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; leftMargin: 20; rightMargin: 20 }
        rowNamePrefix: "themeRow"
        rows: {
            var out = []
            for (var i = 0; i < page.themeKeys.length; ++i)
                out.push({ label: qsTr(page.themeKeys[i]), checked: page.controller && page.controller.themeIndex === i })
            return out
        }
        onRowTapped: function(index) { page.controller.changeTheme(index) }
    }
}
