import QtQuick

// Holds one page of the navigator's stack: the page (a QML file URL or a Component) created with
// its initial properties and filling the host.
Item {
    id: host
    property string entryId
    property var page
    property var pageProperties: ({})
    property Item pageItem: null
    objectName: "pageHost:" + entryId

    function build(component) {
        if (component.status === Component.Error) {
            console.warn(component.errorString())
            return
        }
        pageItem = component.createObject(host, pageProperties || {})
        if (pageItem)
            pageItem.anchors.fill = host
    }

    Component.onCompleted: {
        var component = (page instanceof Component) ? page : Qt.createComponent(page)
        if (component.status === Component.Loading)
            component.statusChanged.connect(function() { if (component.status !== Component.Loading) build(component) })
        else
            build(component)
    }
}
