#include "battle/board/ui_hero.h"

namespace qb {
thread_local engine::Event<int> UIHero::OnMergeHero;
}
