import QtQuick

// Shows a choice without changing it: the current entry carries a check mark; choosing an entry
// only closes the list.
SelectBox {
    objectName: "showSelectWidget"
    showOnly: true
    shownTitle: ""
}
