#pragma once
// Readable gtest output for the program's value types.
#include "models/argb_color.h"

#include <QString>
#include <ostream>

inline void PrintTo(const ArgbColor &color, std::ostream *out) { *out << color.toHexString().toStdString(); }
