// The disco favourites on the main screen's model: reading and writing the
// stored list, applying, recording and renaming a favourite.
#include "disco/disco_operations.h"

#include "base/clock.h"
#include "base/problem_log.h"
#include "base/program.h"
#include "main_state/main_screen_state.h"
#include "store/preferences.h"

#include <QPointer>
#include <algorithm>

namespace {
// How long discoFavoriteSaved stays true after a recording.
constexpr int64_t kFavoriteSavedMs = 2000;

// A type of its own, since program() looks the slot up by type.
struct DiscoFavoritePromptSlot {
    DiscoFavoriteNamePrompt prompt;
};
} // namespace

// Replaces the prompt set before; with an empty one, renameDiscoFavorite() returns without asking.
void zelvaneSetDiscoFavoriteNamePrompt(DiscoFavoriteNamePrompt prompt)
{
    program().get<DiscoFavoritePromptSlot>().prompt = std::move(prompt);
}

// Copies the live settings, the reverse of applyDiscoFavorite(): a setting added to one belongs in
// the other too. The mode comes from the effects state, the rest from the disco model.
DiscoFavorite MainScreenDiscoOperations::currentDiscoFavorite(const QString &name) const
{
    DiscoFavorite favorite;
    favorite.name = name;
    favorite.bpm = model.discoBpm;
    favorite.sensitivity = model.discoSensitivity;
    favorite.speed = model.discoSpeed;
    favorite.brightness = model.discoBrightness;
    favorite.colorPower = model.discoColorPower;
    favorite.smooth = model.discoSmooth;
    favorite.flashOnMs = model.discoFlashOnMs;
    favorite.flashes = model.discoFlashes;
    favorite.lampBatch = model.discoLampBatch;
    favorite.mode = m_state.effects.discoMode;
    favorite.attackMode = model.discoAttackMode;
    favorite.movement = model.discoMovement;
    favorite.floor = model.discoFloor;
    return favorite;
}

void MainScreenDiscoOperations::loadDiscoFavoritesFromStorage()
{
    if (!zelvanePrefsOpen())
        return;
    const std::optional<QString> text = hueGetString(disco_favorite_keys::kFavorites);
    if (!text || text->isEmpty())
        return;
    // The live settings stand in for elements that are not objects. Their name may be empty here,
    // as each such element is named after its position.
    const std::optional<DiscoFavoriteList> favorites = discoFavoritesFromText(*text, currentDiscoFavorite(QString()));
    if (!favorites) {
        keepUnreadableFavorites(*text);
        return;
    }
    // The list gets new objects, so a favourite held from before is no longer in it. The first one
    // is only marked active: its settings are not applied. An empty list leaves the active
    // favourite as it was.
    repaint([&] {
        model.discoFavorites = *favorites;
        if (!favorites->isEmpty())
            model.discoActiveFavorite = favorites->first();
    });
}

// There is one slot: a different unreadable text replaces the one kept before, while the same text
// met again at a later load returns without a new warning.
void MainScreenDiscoOperations::keepUnreadableFavorites(const QString &text)
{
    // The favourites in memory stay and the next save writes them over the
    // stored text, which the account sync would then spread: the text is
    // kept on this device first, and said once.
    if (zelvanePrefs().getString(disco_favorite_keys::kUnreadableFavorites) == text)
        return;
    hueSetString(disco_favorite_keys::kUnreadableFavorites, text);
    zelvaneReportWarning(QStringLiteral("DISCO : favoris enregistrés illisibles, gardés sous ")
                         + disco_favorite_keys::kUnreadableFavorites);
}

void MainScreenDiscoOperations::saveDiscoFavoritesToStorage()
{
    if (!zelvanePrefsOpen())
        return;
    hueSetString(disco_favorite_keys::kFavorites, discoFavoritesToText(model.discoFavorites));
}

void MainScreenDiscoOperations::applyDiscoFavorite(const DiscoFavoritePtr &favorite)
{
    if (!favorite)
        return;
    repaint([&] {
        model.discoActiveFavorite = favorite;
        model.discoBpm = favorite->bpm;
        model.discoSensitivity = favorite->sensitivity;
        model.discoSpeed = favorite->speed;
        model.discoBrightness = favorite->brightness;
        model.discoColorPower = favorite->colorPower;
        model.discoSmooth = favorite->smooth;
        model.discoFlashOnMs = favorite->flashOnMs;
        // The struct itself puts no limit on this integer, so the range is enforced again: 0
        // becomes 1 and 5 becomes 3.
        model.discoFlashes = std::clamp(favorite->flashes, 1, 3);
        model.discoLampBatch = favorite->lampBatch;
        m_state.effects.discoMode = favorite->mode;
        model.discoAttackMode = favorite->attackMode;
        model.discoMovement = favorite->movement;
        model.discoFloor = favorite->floor;
        // The tempo now comes from the favourite, so taps gathered for the former one must not
        // count towards the next.
        model.discoTapTimes.clear();
        model.discoTapTempoSet = false;
    });
    // After the settings are in place, so the timer starts with the new ones; a stopped show stays
    // stopped.
    if (m_state.effects.discoRunning)
        startDiscoTimer();
}

void MainScreenDiscoOperations::recordCurrentDiscoFavorite()
{
    const DiscoFavoriteList &favorites = model.discoFavorites;
    // Starts after the list's size and climbs past names in use: with favourites named 1, 2 and 4
    // it tries 4, then takes 5. The gap at 3 is not filled.
    int number = int(favorites.size()) + 1;
    const auto taken = [&favorites](const QString &name) {
        return std::any_of(favorites.begin(), favorites.end(),
                           [&name](const DiscoFavoritePtr &favorite) { return favorite->name == name; });
    };
    while (taken(discoDefaultFavoriteName(number)))
        ++number;
    // A timer from an earlier recording must not end this one's notice: recorded at 0 and again at
    // 1500 ms, the flag lasts until 3500, not 2000.
    m_favoriteSavedTimer.reset();
    auto favorite = std::make_shared<DiscoFavorite>(currentDiscoFavorite(discoDefaultFavoriteName(number)));
    repaint([&] {
        model.discoFavorites.append(favorite);
        model.discoActiveFavorite = favorite;
        model.discoFavoriteSaved = true;
    });
    saveDiscoFavoritesToStorage();
    // The callback uses `this`, so the timer must not outlive this object; mounted() keeps it from
    // repainting a screen that is gone.
    m_favoriteSavedTimer = zelvaneClock().startTimer(kFavoriteSavedMs, [this] {
        if (m_state.mounted())
            repaint([this] { model.discoFavoriteSaved = false; });
    });
}

void MainScreenDiscoOperations::cancelFavoriteTimer() { m_favoriteSavedTimer.reset(); }

// The favourite is held by value, which keeps it alive during the wait even if the list is
// replaced.
QCoro::Task<> MainScreenDiscoOperations::renameDiscoFavorite(DiscoFavoritePtr favorite)
{
    // Copied out of the slot, so that setting another prompt during the wait does not destroy the
    // one running.
    const DiscoFavoriteNamePrompt prompt = program().get<DiscoFavoritePromptSlot>().prompt;
    if (!favorite || !prompt)
        co_return;
    // The screen may be destroyed during the wait: after it, this pointer is tested before any
    // member is touched.
    QPointer<MainScreenState> alive(&m_state);
    const QString currentName = favorite->name;
    const std::optional<QString> answer = co_await prompt(m_state, currentName);
    if (!alive || !answer)
        co_return;
    // Trimmed here as well, since any function may serve as the prompt. The list check below
    // compares pointers, so an equal favourite from a fresh load does not count.
    const QString name = answer->trimmed();
    // A list read again meanwhile (another bridge) no longer holds it.
    if (name.isEmpty() || !model.discoFavorites.contains(favorite))
        co_return;
    // Changes the shared object in place, so the active favourite shows the new name too when it
    // is the same one.
    repaint([&] { favorite->name = name; });
    saveDiscoFavoritesToStorage();
}
