// The JSON-over-HTTP face of Service. The routes are documented in server/README.md.
#pragma once

#include <httplib.h>

#include "server/service.h"

namespace qb::server {

void RegisterRoutes(httplib::Server& http, Service& service);

}  // namespace qb::server
