#pragma once
// The ambiance catalogue's fixed parts and stored form: the three effect
// ambiances, the icons a personal ambiance may carry (stored by their fixed
// identifiers, drawn with the Material Icons font), the personal ambiances'
// document "zelvane_custom_ambiances_v1" (one list per bridge storage scope)
// and the preview colours of bridge scenes.
#include "link/ambiance_item.h"
#include "link/hue_json.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// "MAGIC ZONE", "VOVIR ARU VID" and "ZADAZ AZIVA DIV": new records at every
// call, with the colours in force now (the theme's ON and OFF colours, the
// shared engine's VOVIR ARU VID colour).
AmbianceList zelvaneAmbiances();
// The entry of that name in a fresh `zelvaneAmbiances()`; null for another name.
AmbianceItemPtr zelvaneEffectAmbiance(const QString &name);

// One icon a personal ambiance may carry: its Material name, the identifier
// that reaches storage and the account, and the glyph that draws it.
struct ZelvaneAmbianceIcon {
    const char *name;
    int64_t storedCodePoint;
    uint32_t glyph;
};
inline constexpr int kZelvaneAmbianceIconCount = 60;
const std::array<ZelvaneAmbianceIcon, kZelvaneAmbianceIconCount> &zelvaneAmbianceIcons();
// The glyph of a stored identifier; any other number gives the palette.
uint32_t iconFromCodePoint(int64_t storedCodePoint);
// The glyph of a Material icon name of the table; the palette's for another name.
uint32_t zelvaneAmbianceIconGlyph(const char *name);
// The stored identifier of a glyph; the palette's for a glyph not in the table.
int64_t zelvaneStoredIconCodePoint(uint32_t glyph);

// A per-bridge document {"version": n, "by_bridge": {scope: [...], ...}}:
// the list of one scope. An old plain list is the scope's and comes with
// the document it moves into (`rewritten`); text that is neither form is
// `unreadable`.
struct ZelvaneScopedListRead {
    std::optional<HueJson> list;      // none when the scope holds no list
    std::optional<QString> rewritten;
    bool unreadable = false;
};
ZelvaneScopedListRead zelvaneReadScopedList(const QString &stored, const QString &scope, int version);
// `stored` with the scope's list replaced; other scopes keep their lists and
// places, a new scope goes last. Compact JSON, "version" then "by_bridge".
QString zelvaneWriteScopedList(const QString &stored, const QString &scope, int version, HueJson list,
                               bool *storedUnreadable = nullptr);

// What a stored personal-ambiance document gives for one storage scope.
struct CustomAmbiancesRead {
    AmbianceList ambiances;            // personal ambiances, in stored order
    std::optional<QString> rewritten;  // the old plain-list form, moved into the scope
    bool unreadable = false;           // text that is no document of ours
};
CustomAmbiancesRead zelvaneReadCustomAmbiances(const QString &stored, const QString &scope);

// The document after a save: `stored` with the scope's list replaced by the
// personal entries of `ambiances` (in order); other scopes keep their
// entries and places. Compact JSON, "version" then "by_bridge".
// `storedUnreadable` tells that `stored` was text no document of ours.
QString zelvaneWriteCustomAmbiances(const QString &stored, const QString &scope, const AmbianceList &ambiances,
                                    bool *storedUnreadable = nullptr);

// The preview colours of a bridge scene, chosen by its name.
std::vector<ArgbColor> hueScenePreviewColors(const QString &sceneName);

// A stored member as text: a JSON text as is, another value as its JSON
// form, "" for none or null.
QString zelvaneJsonMemberText(const HueJson *value);

// Keeps a stored document that could not be read under its side key
// ("<key>_unreadable"), unless the same text is already kept there, and says
// so in the journal. The document itself is left for the caller.
void zelvaneKeepUnreadableDocument(const QString &key, const QString &text);
QString zelvaneUnreadableDocumentKey(const QString &key);
