#pragma once

#include "standin_http.h"

// The documentation site's pages that the product links to: the terms of service
// ("/files/service.html"), the privacy policy ("/files/policy.html") and the FAQ
// ("/files/faq.html"), with an index at "/".
namespace DocsSite {
StandinAnswer handle(const StandinRequest& request);
}
