/*
 * Holds the working state of an ambiance being edited and turns it into the record to save. The
 * constructor deals the stored colours over the lamps as rows; later edits change rows and raise
 * one shared flag, which ambianceSaveColors uses to choose between the rows and the untouched
 * stored colours. applyRowColor also sends to the real lamp and may suspend, so it checks that the
 * editor still exists before touching it again. The free functions fill the icon grid, read the
 * colour wheel and find unused names.
 */
#include "ambiances/ambiance_editor.h"

#include "ambiances/ambiance_catalogue.h"
#include "lights/light_commands.h"
#include "link/color_conversions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// Serves as both the radius and the centre's x and y, so points are measured from the wheel's top
// left corner.
constexpr double kWheelRadius = 115.0;

struct DemoRow {
    const char *name;
    uint32_t color;
};
constexpr DemoRow kDemoRows[] = {
    {"Salon plafond", 0xFF9C27B0u}, {"Salon TV", 0xFF2196F3u}, {"Cuisine", 0xFFFFFFFFu},
    {"Chambre", 0xFFFFEB3Bu},       {"Terrasse", 0xFF4CAF50u},
};

struct DemoGroup {
    const char *name;
    std::vector<const char *> lights;
};
// The light names must match kDemoRows exactly, since groupRows finds rows by name and silently
// leaves out one it cannot find.
const DemoGroup kDemoGroups[] = {
    {"Salon", {"Salon plafond", "Salon TV"}},
    {"Cuisine", {"Cuisine"}},
    {"Chambre", {"Chambre"}},
    {"Terrasse", {"Terrasse"}},
};

std::vector<uint32_t> glyphs(std::initializer_list<const char *> names)
{
    std::vector<uint32_t> out;
    for (const char *name : names)
        out.push_back(zelvaneAmbianceIconGlyph(name));
    return out;
}

// Exact, case-sensitive comparison; the list must hold no null entry.
bool nameUsed(const AmbianceList &ambiances, const QString &name)
{
    return std::any_of(ambiances.begin(), ambiances.end(), [&](const AmbianceItemPtr &a) { return a->name == name; });
}
} // namespace

AmbianceEditor::AmbianceEditor(std::optional<QString> initialName, std::vector<ArgbColor> initialColors,
                               std::optional<uint32_t> initialIcon, bool isEditing, const LightList &lights,
                               const GroupList &groups)
    : name(initialName.value_or(QString())), selectedIcon(initialIcon.value_or(zelvaneAmbianceIconGlyph("palette"))),
      m_initialColors(std::move(initialColors)), m_isEditing(isEditing)
{
    // Deals the stored colours in turn: two colours over five lights give 0, 1, 0, 1, 0. The empty
    // test also prevents a modulo by zero. It reads the member because the constructor's parameter
    // has already been moved from.
    auto colorForIndex = [this](size_t i, ArgbColor fallback) {
        return m_initialColors.empty() ? fallback : m_initialColors[i % m_initialColors.size()];
    };
    // Groups and lights fall back separately, so real groups can stand over demonstration rows
    // when no light is passed.
    if (!groups.empty()) {
        for (const GroupItemPtr &group : groups)
            m_groups.push_back({group->name, group->lightNames});
    } else {
        for (const DemoGroup &demo : kDemoGroups) {
            QStringList names;
            for (const char *light : demo.lights)
                names.push_back(QString::fromUtf8(light));
            m_groups.push_back({QString::fromUtf8(demo.name), names});
        }
    }
    if (!lights.empty()) {
        for (size_t i = 0; i < lights.size(); ++i)
            m_rows.push_back({lights[i]->name, colorForIndex(i, lights[i]->color), true, lights[i]->brightness, lights[i]});
        return;
    }
    size_t i = 0;
    for (const DemoRow &demo : kDemoRows) {
        m_rows.push_back({QString::fromUtf8(demo.name), colorForIndex(i, ArgbColor(demo.color)), true, 70.0, nullptr});
        ++i;
    }
}

void AmbianceEditor::setIncluded(size_t row, bool included)
{
    // A call that changes nothing must not raise m_rowsChanged, or a save would drop the stored
    // colours for the dealt ones.
    if (row >= m_rows.size() || m_rows[row].included == included)
        return;
    m_rows[row].included = included;
    m_rowsChanged = true;
}

std::optional<size_t> AmbianceEditor::settingForName(const QString &lightName) const
{
    // When two lamps share a name, the first one wins, so a group reaches only that row.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].name == lightName)
            return i;
    return std::nullopt;
}

std::vector<size_t> AmbianceEditor::groupRows(const AmbianceEditorGroup &group) const
{
    std::vector<size_t> rows;
    for (const QString &lightName : group.lightNames)
        if (const std::optional<size_t> row = settingForName(lightName))
            rows.push_back(*row);
    return rows;
}

void AmbianceEditor::tapGroup(const QString &groupName)
{
    const auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                    [&](const AmbianceEditorGroup &g) { return g.name == groupName; });
    if (group == m_groups.end())
        return;
    if (expandedGroupName == groupName)
        expandedGroupName.reset();
    else
        expandedGroupName = groupName;
    // Rows start included, so a tap on a fresh editor changes no row and the stored colours remain
    // what is saved.
    for (size_t row : groupRows(*group))
        setIncluded(row, true);
}

QCoro::Task<bool> AmbianceEditor::applyRowColor(size_t row, ArgbColor color, double brightness,
                                                std::function<void(const QString &)> onError)
{
    if (row >= m_rows.size())
        co_return false;
    AmbianceLightSetting &setting = m_rows[row];
    // The choice is recorded before the send, so the row keeps it even if the lamp refuses. An
    // intensity of 5 is kept, and sent, as 10.
    setting.color = color;
    setting.brightness = std::clamp(brightness, 10.0, 100.0);
    setting.included = true;
    m_rowsChanged = true;
    // The local copy keeps the light alive across the suspension below. The reference `setting`
    // must not be used after it, as the editor may be gone by then.
    const LightItemPtr light = setting.light;
    if (!light)
        co_return false;
    const std::weak_ptr<int> alive = m_life;
    HueLightColorOptions options;
    options.brightnessPercent = setting.brightness;
    options.onError = std::move(onError);
    const bool sent = co_await zelvaneSendLightColor(light, color, options);
    // `alive` belongs to the coroutine, so it can be tested after the editor is destroyed; no
    // member may be read before this test.
    if (alive.expired())
        co_return sent;
    if (sent && m_rows[row].light == light) {
        m_rows[row].color = light->color;
        m_rows[row].brightness = light->brightness;
    }
    co_return sent;
}

std::vector<ArgbColor> AmbianceEditor::ambianceSaveColors() const
{
    // With colours A and B dealt over three lights, the rows would save A, B, A; returning the
    // stored list keeps A, B.
    if (!m_rowsChanged && !m_initialColors.empty())
        return m_initialColors;
    std::vector<ArgbColor> colors;
    for (const AmbianceLightSetting &row : m_rows)
        if (row.included)
            colors.push_back(row.color);
    if (!colors.empty())
        return colors;
    if (!m_initialColors.empty())
        return m_initialColors;
    return {ArgbColor(0xFF9C27B0u), ArgbColor(0xFF2196F3u), ArgbColor(0xFF4CAF50u)};
}

AmbianceItemPtr AmbianceEditor::currentAmbiance() const
{
    const QString trimmed = name.trimmed();
    return std::make_shared<AmbianceItem>(trimmed.isEmpty() ? QStringLiteral("Nouvelle ambiance") : trimmed,
                                          selectedIcon, ambianceSaveColors(), AmbianceOptions{.custom = true});
}

const std::vector<uint32_t> &ambianceQuickIcons()
{
    // Built once, at the first call. A misspelt name would not fail but show a second palette.
    static const std::vector<uint32_t> icons =
        glyphs({"palette", "favorite", "casino", "local_fire_department", "wb_twilight", "spa", "beach_access",
                "celebration"});
    return icons;
}

const std::vector<uint32_t> &ambianceExtraIcons()
{
    // These 52 names and the 8 quick ones cover the 60 rows of the icon table; an icon added there
    // is offered in the grid only once it is listed here too.
    static const std::vector<uint32_t> icons = glyphs(
        {"park",           "light_mode",    "nightlight",   "star",          "movie",         "music_note",
         "restaurant",     "bed",           "tv",           "weekend",       "water_drop",    "cloud",
         "flash_on",       "emoji_emotions", "local_florist", "ac_unit",     "wine_bar",      "coffee",
         "cake",           "church",        "house",        "home_work",     "pool",          "forest",
         "landscape",      "waves",         "sunny",        "air",           "bolt",          "diamond",
         "favorite_border", "pets",         "sports_esports", "theater_comedy", "photo_camera", "mic",
         "headphones",     "directions_car", "flight",      "public",        "rocket_launch", "auto_awesome",
         "psychology",     "self_improvement", "local_bar", "dinner_dining", "room_service",  "bathtub",
         "child_care",     "school",        "work",         "eco"});
    return icons;
}

std::optional<ArgbColor> pickFromCircle(QPointF point, double brightnessPercent)
{
    const double dx = point.x() - kWheelRadius;
    const double dy = point.y() - kWheelRadius;
    const double distance = std::hypot(dx, dy);
    // A point exactly on the rim is accepted with full saturation. The corner point (200, 200)
    // lies about 120.2 from the centre and gives none.
    if (distance > kWheelRadius)
        return std::nullopt;
    // atan2 answers between -180 and 180 degrees; adding 360 and taking the remainder brings that
    // into 0 to 360. The top of the wheel (115, 0) gives -90, hence 270.
    const double hue = std::fmod(std::atan2(dy, dx) * 180.0 / std::numbers::pi + 360.0, 360.0);
    return zelvaneColorFromHsv(hue, distance / kWheelRadius, std::clamp(brightnessPercent, 0.0, 100.0) / 100.0);
}

QString generateCopyName(const AmbianceList &ambiances, const QString &name)
{
    QString candidate = name + QStringLiteral(" (copie)");
    // The suffix is added to the name as it stands, so copying "Soir (copie)" gives "Soir (copie)
    // (copie)".
    for (int k = 2; nameUsed(ambiances, candidate); ++k)
        candidate = name + QStringLiteral(" (copie ") + QString::number(k) + QStringLiteral(")");
    return candidate;
}

QString generateNewAmbianceName(const AmbianceList &ambiances)
{
    QString candidate;
    // The empty candidate forces the first pass. Gaps are filled: with numbers 1 and 3 in use, the
    // result is "New ambiance 2".
    for (int k = 1; candidate.isEmpty() || nameUsed(ambiances, candidate); ++k)
        candidate = QStringLiteral("New ambiance ") + QString::number(k);
    return candidate;
}
