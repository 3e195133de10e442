/*
 * Reads the versions, then starts the first diagnosis run detached.
 */
#include "app/modules/setting/pc_diagnosis_state.h"

#include "app/modules/screen_support.h"

void PcDiagnosisState::init() {
    readVersions();
    Screens::start(toDiagnosis());
}
