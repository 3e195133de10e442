import QtQuick
import Plovera
import Plovera.Core

// "/language": one row per language choice, the current one checked; a tap switches every text at
// once and closes the picker.
Rectangle {
    id: page
    objectName: "languageView"
    readonly property var controller: Registry.find("LanguageController")
    color: AppTheme.scaffoldBackground

    CustomAppbar {
        id: appbar
        width: parent.width
        title: qsTr("language")
    }
    GeneralOptionCard {
        objectName: "languageCard"
        anchors { left: parent.left; right: parent.right; top: appbar.bottom; leftMargin: 20; rightMargin: 20 }
        rowNamePrefix: "languageRow"
        rows: {
            var out = []
            var list = page.controller ? page.controller.languageList : []
            for (var i = 0; i < list.length; ++i)
                out.push({ label: list[i].languageCode === "default" ? qsTr("follow_system") : list[i].title,
                           checked: list[i].languageCode === page.controller.currentLanguageCode })
            return out
        }
        onRowTapped: function(index) { page.controller.changeLocaleAt(index) }
    }
}
