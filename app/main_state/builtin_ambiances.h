#pragma once
// The seven palettes every ambiance list starts with.
#include "link/ambiance_item.h"

// "Coucher de soleil", "Feu de cheminée", "Tropical", "Noël", "Party",
// "Détente", "Lumière blanche", in that order; new records at every call.
AmbianceList zelvaneBuiltInAmbiances();
