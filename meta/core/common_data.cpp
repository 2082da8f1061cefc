#include "meta/core/common_data.h"

namespace qb {
thread_local CommonData* CommonData::Instance = nullptr;
}
