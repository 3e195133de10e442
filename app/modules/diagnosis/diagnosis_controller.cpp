/*
 * Registers the mobile diagnosis controller for the route. Creating it reads the versions and
 * starts a run, and the QML lookup registers one itself when the route has not.
 */
#include "app/modules/diagnosis/diagnosis_controller.h"

#include "app/modules/screen_support.h"
#include "app/routes/controller_registry.h"

void DiagnosisController::onInit() {
    readVersions();
    Screens::start(toDiagnosis());
}

void DiagnosisBinding::bind(ControllerRegistry& registry) {
    registry.lazyPut<DiagnosisController>();
}

QObject* DiagnosisBinding::controller() {
    ControllerRegistry& registry = ControllerRegistry::instance();
    if (!registry.isRegistered<DiagnosisController>())
        return registry.put(new DiagnosisController());
    return registry.find<DiagnosisController>();
}
