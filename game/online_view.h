// The online services as the window reads them: the connection watchdog's popup, the
// leaderboard's rows and its wait for the sign-in, and the settings' platform account link. The
// front end includes this rather than online/, so what it may see of the services is listed in
// one place of the layer that owns them (scripts/layers.txt).
#pragma once

#include "online/backend_client.h"
#include "online/check_connection.h"
#include "online/game_services.h"
#include "online/leaderboard_service.h"
#include "online/platform_account_link.h"
#include "online/profile_cloud_save.h"
#include "online/task.h"
