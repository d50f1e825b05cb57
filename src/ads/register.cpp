/*
 * Adds the ad manager component to the type registry passed in.
 */
#include "ads/register.h"

#include "ads/ads_manger.h"

namespace fc {

void registerAdsTypes(TypeRegistry& registry) { registry.add<AdsManger>(); }

}  // namespace fc
