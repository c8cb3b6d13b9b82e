#pragma once
// Ids that the bridge (or a peer, a file) gives for its lights, groups,
// sensors and scenes end up inside request paths. Only plain ids are taken:
// 1 to 64 ASCII letters, digits and dashes. A record or an answer entry with
// any other id is dropped where it is read.
#include <QString>

inline constexpr int kHueResourceIdMaxLength = 64;

bool hueIsSafeResourceId(const QString &id);
