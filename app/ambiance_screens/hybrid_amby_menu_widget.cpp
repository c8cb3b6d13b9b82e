/*
 * Shows the hybrid presets as a folding list and turns taps into operations on the shared ambiance
 * model. Start, stop, change and create run as spawned coroutines, and their buttons change no
 * widget themselves: the model's signals lead back to refresh(), which reads everything again. The
 * menu's refresh() updates the header each time but leaves the entries alone unless the menu is
 * open and either no entries were built yet or the preset list differs from the one in m_shown.
 * Each entry listens for the active preset on its own, so a start or stop relabels buttons without
 * rebuilding the list.
 */
#include "ambiance_screens/hybrid_amby_menu_widget.h"

#include "ambiances/ambiance_operations.h"
#include "base/async.h"
#include "light_screens/page_parts_widget.h"
#include "main_state/main_screen_state.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QColor kSoftText(255, 255, 255, 179);
const QColor kRunningGreen = QColor::fromRgba(0xFF69F0AE);
const QColor kStopPink = QColor::fromRgba(0xFFFF1493);
const QColor kStartTurquoise = QColor::fromRgba(0xFF00F5F5);
const QColor kEditViolet = QColor::fromRgba(0xFF7C4DFF);
constexpr char16_t kStopGlyph = 0xe047;
constexpr char16_t kPlayGlyph = 0xe037;
constexpr char16_t kExpandMore = 0xe5cf;
} // namespace

// The number counts zones while the labels are kept unique. With modes magicZone, fixedColor,
// magicZone the loop skips the third label, so the text says 3 zones and joins two labels. A
// preset without zones gives 0 and an empty end.
QString zelvaneHybridAmbySummary(const HybridAmbyPreset &preset)
{
    QStringList labels;
    for (const HybridAmbyZone &zone : preset.zones) {
        const QString label = HybridAmbyModeLabel::label(zone.mode);
        if (!labels.contains(label))
            labels << label;
    }
    return QStringLiteral("HYBRID AMBY · ") + QString::number(preset.zones.size()) + QStringLiteral(" zone(s) · ")
        + labels.join(QStringLiteral(" + "));
}

// ---- One preset ---------------------------------------------------------------------------

HybridAmbianceCard::HybridAmbianceCard(MainScreenState &state, HybridAmbyPresetPtr preset, QWidget *parent)
    : QWidget(parent), m_operations(zelvaneAmbianceOperations(state)), m_preset(std::move(preset))
{
    // The preset is dereferenced from here on, so it must not be null. Its id makes the object
    // name differ from entry to entry, while the names of the children are the same in each.
    setObjectName(QStringLiteral("hybridAmbianceCard:") + m_preset->id);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *name = zelvaneNameText(m_preset->name, 16, true, Qt::white, this);
    name->setObjectName(QStringLiteral("hybridAmbianceName"));
    column->addWidget(name);
    auto *summary = zelvanePageText(zelvaneHybridAmbySummary(*m_preset), 12, false, kSoftText, this);
    summary->setComposite(true);
    summary->setWordWrap(true);
    summary->setObjectName(QStringLiteral("hybridAmbianceSummary"));
    column->addWidget(summary);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_toggle = new ZelvaneStyledButton(QStringLiteral("DÉMARRER"), {kStartTurquoise, Qt::black},
                                       ZelvaneStyledButton::Kind::filled, kPlayGlyph, this);
    m_toggle->setObjectName(QStringLiteral("hybridAmbianceToggle"));
    m_toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *edit = new ZelvaneStyledButton(QStringLiteral("MODIFIER"), {kEditViolet, Qt::white},
                                         ZelvaneStyledButton::Kind::filled, page_glyphs::edit, this);
    edit->setObjectName(QStringLiteral("hybridAmbianceEdit"));
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buttons->addWidget(m_toggle, 1);
    buttons->addWidget(edit, 1);
    column->addLayout(buttons);
    // The choice between stop and start is made from the model at the moment of the tap, not from
    // the text on the button, so a label that lags behind cannot start a preset that is already
    // running.
    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        if (m_operations.isHybridPresetRunning(*m_preset))
            zelvaneSpawn(m_operations.stopHybridAmby(), "arrêt HYBRID AMBY");
        else
            zelvaneSpawn(m_operations.launchHybridAmby(m_preset), "lancement HYBRID AMBY");
    });
    connect(edit, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(m_operations.editHybridAmby(m_preset), "modification HYBRID AMBY"); });
    // The signal reports changes only, so the call to refresh() below is needed to give the button
    // its first state.
    connect(&m_operations.model, &AmbianceModel::activeHybridPresetChanged, this, &HybridAmbianceCard::refresh);
    refresh();
}

void HybridAmbianceCard::refresh()
{
    // Text, colours and glyph are set together in both branches, so no part of the other state
    // stays behind on the button.
    const bool running = m_operations.isHybridPresetRunning(*m_preset);
    if (running)
        m_toggle->setContent(QStringLiteral("ARRÊTER"), {kStopPink, Qt::white}, kStopGlyph);
    else
        m_toggle->setContent(QStringLiteral("DÉMARRER"), {kStartTurquoise, Qt::black}, kPlayGlyph);
}

// ---- The card ------------------------------------------------------------------------------

HybridAmbyMenu::HybridAmbyMenu(MainScreenState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_operations(zelvaneAmbianceOperations(state))
{
    setObjectName(QStringLiteral("hybridAmbyMenu"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *head = new ZelvaneTapCard(this);
    head->setObjectName(QStringLiteral("hybridAmbyMenuHeader"));
    head->setOutline(QColor::fromRgba(0x667C4DFF), 1);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(12, 10, 12, 10);
    headRow->addWidget(zelvaneGlyphLabel(page_glyphs::sparkles, 26, kStartTurquoise, head));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(zelvaneNameText(QStringLiteral("HYBRID AMBY"), 17, true, Qt::white, head));
    m_running = zelvaneNameText(QString(), 13, true, kRunningGreen, head);
    m_running->setObjectName(QStringLiteral("hybridAmbyMenuRunning"));
    titles->addWidget(m_running);
    headRow->addLayout(titles, 1);
    m_chevron = zelvaneGlyphLabel(kExpandMore, 24, kSoftText, head);
    headRow->addWidget(m_chevron);
    column->addWidget(head);
    // The fold is flipped inside the model's update(), as it belongs to the model and outlives
    // this widget. The direct refresh() then shows it at once.
    connect(head, &QAbstractButton::clicked, this, [this] {
        m_operations.model.update([this] { m_operations.model.hybridMenuOpen = !m_operations.model.hybridMenuOpen; });
        refresh();
    });

    m_entries = new QWidget(this);
    m_entryColumn = new QVBoxLayout(m_entries);
    m_entryColumn->setContentsMargins(0, 0, 0, 0);
    m_entryColumn->setSpacing(8);
    column->addWidget(m_entries);

    // Two signals are followed: one for the model's general changes, such as the list and the
    // fold, and one for the running preset shown in the header. Both may lead to refresh() for the
    // same event, which costs little because the entries are compared before they are rebuilt.
    connect(&m_operations.model, &MainScreenPart::changed, this, &HybridAmbyMenu::refresh);
    connect(&m_operations.model, &AmbianceModel::activeHybridPresetChanged, this, &HybridAmbyMenu::refresh);
    refresh();
}

void HybridAmbyMenu::refresh()
{
    const AmbianceModel &model = m_operations.model;
    const HybridAmbyPresetPtr &active = model.activeHybridPreset;
    m_running->setSourceText(active ? active->name : QString());
    m_running->setVisible(bool(active));
    zelvaneSetGlyph(m_chevron, model.hybridMenuOpen ? page_glyphs::expandLess : kExpandMore, kSoftText);
    m_entries->setVisible(model.hybridMenuOpen);
    // m_builtOpen covers the empty list: without any preset, m_shown equals the model's list from
    // the start, and the entry that creates a preset would never be built. While folded nothing is
    // built; a changed list is picked up at the next unfolding.
    if (model.hybridMenuOpen && (!m_builtOpen || m_shown != model.hybridPresets))
        rebuildEntries();
}

void HybridAmbyMenu::rebuildEntries()
{
    m_builtOpen = true;
    m_shown = m_operations.model.hybridPresets;
    // takeAt() hands over the layout item but not its widget, so both are freed here. The widget
    // goes through deleteLater() because a rebuild can be reached from a signal of one of the
    // entries' own buttons.
    while (QLayoutItem *item = m_entryColumn->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const HybridAmbyPresetPtr &preset : m_shown) {
        auto *frame = new ZelvaneTapCard(m_entries);
        // The frame only draws the outline, so it stays out of the tab order and leaves the focus
        // to the two buttons inside.
        frame->setFocusPolicy(Qt::NoFocus);
        frame->setOutline(QColor(0xFF, 0xFF, 0xFF, 0x22), 1);
        auto *inner = new QVBoxLayout(frame);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(new HybridAmbianceCard(m_state, preset, frame));
        m_entryColumn->addWidget(frame);
    }
    auto *create = new ZelvaneTapCard(m_entries);
    create->setObjectName(QStringLiteral("hybridAmbyCreate"));
    // The visible text sits in a child label, so the tappable card needs its own name for screen
    // readers.
    create->setAccessibleName(QStringLiteral("+ Créer Hybrid Amby"));
    create->setOutline(QColor::fromRgba(0x6600F5F5), 1);
    auto *row = new QHBoxLayout(create);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(zelvaneGlyphLabel(page_glyphs::addCircle, 22, kStartTurquoise, create));
    row->addWidget(zelvanePageText(QStringLiteral("+ Créer Hybrid Amby"), 14, true, Qt::white, create), 1);
    connect(create, &QAbstractButton::clicked, this,
            [this] { zelvaneSpawn(m_operations.createHybridAmby(), "création HYBRID AMBY"); });
    // Added after the loop, so it stays last and is there even with no preset.
    m_entryColumn->addWidget(create);
}
