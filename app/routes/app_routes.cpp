#include "app/routes/app_routes.h"

#include "app/routes/app_pages.h"

// The screens' routes are added here, one `AppPages::add({name, page, binding})` per route, in
// the order of the route table, as each screen lands.
void installAppRoutes() {}
