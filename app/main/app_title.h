#pragma once
// The program's one title and version text (kept with the base layer, so
// that the journal's export and the support upload show the same one).
#include "base/app_title.h"
