#pragma once
#include "engine/scene/types.h"

namespace fc {
void registerListenTypes(TypeRegistry& registry);
}
