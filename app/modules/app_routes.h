#pragma once

// Installs the application's named routes in `AppPages` (called once by start-up, before the user
// interface starts). Each screen adds its entry in app_routes.cpp.
void installAppRoutes();
