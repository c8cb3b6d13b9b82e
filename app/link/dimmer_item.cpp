/*
 * Creates three new sample remotes per call, with a name and battery level but no sensor id.
 */
#include "link/dimmer_item.h"

DimmerList hueSampleDimmers()
{
    return {
        std::make_shared<DimmerItem>(QStringLiteral("Télécommande Salon"), 82),
        std::make_shared<DimmerItem>(QStringLiteral("Télécommande Chambre"), 41),
        std::make_shared<DimmerItem>(QStringLiteral("Télécommande Cuisine"), 12),
    };
}
