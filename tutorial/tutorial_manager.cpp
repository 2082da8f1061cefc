#include "tutorial/tutorial_manager.h"

namespace qb {
thread_local TutorialManager* TutorialManager::tutorialManager = nullptr;
}
