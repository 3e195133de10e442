import QtQuick
import Plovera
import Plovera.Core

// "/general": the relay node in use, the language and the theme, each leading to its own screen.
Rectangle {
    id: page
    objectName: "generalView"
    readonly property var controller: Registry.find("GeneralController")
    readonly property var themeKeys: ["follow_system", "theme_dark", "theme_light"]
    readonly property var language: controller ? controller.currentLanguage : ({})
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("home_universal")
    }
    GeneralOptionCard {
        objectName: "generalCard"
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; leftMargin: 20; rightMargin: 20 }
        rowNamePrefix: "generalRow"
        rows: [
            { label: qsTr("universal_fu_point"), value: page.controller ? page.controller.usedDerpName : "", showChevron: true },
            { label: qsTr("language"),
              value: page.language.languageCode === "default" ? qsTr("follow_system") : (page.language.title || ""),
              showChevron: true },
            { label: qsTr("home_theme"),
              value: page.controller && page.controller.themeIndex >= 0 && page.controller.themeIndex < 3
                     ? qsTr(page.themeKeys[page.controller.themeIndex]) : "",
              showChevron: true }
        ]
        onRowTapped: function(index) {
            if (index === 0) page.controller.openDerp()
            else if (index === 1) page.controller.openLanguage()
            else page.controller.openTheme()
        }
    }
}
