/*
 * Shows and edits the automation timers: a header with two tabs, a scrolled column holding either
 * the three timer blocks or the presence notice, and a footer. A control in a block calls a method
 * of the page, which takes the timer slot shown at that moment, opens a pop-up where a value must
 * be chosen, and writes the answer to the shared model. The widgets are filled from that model by
 * AutoPage::refresh(), which is registered for model and theme changes and also runs after each
 * show. The blocks and the notice are created by the first refresh that needs them while the page
 * is visible, so code that reaches for them must allow for their absence.
 */
#include "auto/auto_page.h"

#include "auto/auto_parts_widget.h"
#include "auto/auto_pickers_dialog.h"
#include "auto/auto_popups_dialog.h"
#include "base/async.h"
#include "base/clock.h"
#include "localization/text_ids.h"
#include "localization/translated_text.h"
#include "main/screen_shell.h"
#include "main_state/main_navigation.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/focus_ring.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// This exact French text is also the argument of zelvaneTextId() in buildPresence(), so editing
// even one character changes what the id is derived from.
const QString kPresenceNotice = QString::fromUtf8(
    "PRÉSENCE — APPLICATION MOBILE UNIQUEMENT\n\nDisponible dans l’application Android, iPhone et iPad. Active la "
    "présence sur l’appareil mobile que tu emportes avec toi. Aucune détection depuis le Web, Windows ou macOS.");

// The prefix starts the object names of a block and its parts, for example "autoOn" gives
// "autoOnBlock" and "autoOnTimeRow", which keeps the names of the three blocks distinct. A kind
// that is neither on nor off falls through to "wake".
QString prefixOf(AutomationKind kind)
{
    return kind == AutomationKind::on ? QStringLiteral("autoOn")
           : kind == AutomationKind::off ? QStringLiteral("autoOff")
                                         : QStringLiteral("wake");
}

// The on and off colours are fetched at each call, not stored, so a refresh after a theme change
// picks up the new ones. The wake colour is a constant.
QColor kindColor(AutomationKind kind)
{
    return kind == AutomationKind::on ? huePimpOnColor()
           : kind == AutomationKind::off ? huePimpOffColor()
                                         : QColor::fromRgba(kAutoWakeAmber);
}

// The French string serves both as the text and as the source of its text id, so callers pass the
// untranslated wording. The parent owns the returned widget.
ZelvaneText *pageText(const QString &french, int size, bool bold, const QColor &color, QWidget *parent)
{
    auto *text = new ZelvaneText(french, {zelvaneTextId(french)}, parent);
    text->setFont(autoFont(size, bold));
    zelvaneSetTextColor(text, color);
    return text;
}

// A tab of the page's header: filled with the title colour when selected.
class PageTabButton : public AutoButton {
public:
    PageTabButton(const QString &label, QWidget *parent) : AutoButton(parent), m_label(label)
    {
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(60);
    }
    // Sets how the tab looks and does not touch its visibility. It hides QWidget::show() for code
    // holding a PageTabButton pointer, which is why refresh() can call it with a selection and a
    // colour.
    void show(bool selected, const QColor &color)
    {
        m_selected = selected;
        m_color = color;
        update();
    }
    QSize sizeHint() const override { return {120, 38}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 1.5));
        painter.setBrush(m_selected ? m_color : Qt::transparent);
        // The outline is centred on the path, so a 1.5 pixel pen reaches 0.75 pixel outside it.
        // The inset of 1 keeps the whole stroke within the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        painter.setFont(autoFont(14, true));
        // On a filled tab the text needs a colour chosen against the fill, because m_color on
        // m_color would be invisible. An unselected tab has no fill, so the text can share the
        // outline's colour.
        painter.setPen(m_selected ? hueReadableTextColor(m_color) : m_color);
        // The translation is looked up at each paint and m_label stays French, so a repaint is
        // enough to show a changed translation.
        painter.drawText(rect(), Qt::AlignCenter, zelvaneTranslatedText(m_label, {zelvaneTextId(m_label)}));
        if (hasFocus())
            zelvaneDrawFocusRing(painter, rect(), 12);
    }
private:
    QString m_label;
    bool m_selected = false;
    QColor m_color = Qt::cyan;
};

} // namespace

// ---- A block -------------------------------------------------------------------------------------

AutoTimerBlock::AutoTimerBlock(AutoPage &page, AutomationKind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    // Rows that make no sense for a kind are not created at all, and refresh() tests their
    // pointers to know which exist. The handlers hold the page by reference, which works because
    // the block lives in the page's own widget tree and is the context object of each connection.
    const QString p = prefixOf(kind);
    setObjectName(p + QStringLiteral("Block"));
    const QColor color = kindColor(kind);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new AutomationDecoratedPanel(automationAccentBorder(color), this);
    outer->addWidget(m_frame);
    auto *column = new QVBoxLayout(m_frame);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const char16_t glyph = kind == AutomationKind::on    ? auto_glyphs::lightbulb
                           : kind == AutomationKind::off ? auto_glyphs::lightbulbOutline
                                                         : auto_glyphs::sun;
    m_titleIcon = autoGlyph(glyph, 24, color, m_frame);
    titleRow->addWidget(m_titleIcon);
    const QString title = kind == AutomationKind::on    ? QStringLiteral("ALLUMER")
                          : kind == AutomationKind::off ? QStringLiteral("ÉTEINDRE")
                                                        : QStringLiteral("RÉVEIL");
    m_title = pageText(title, 19, true, color, m_frame);
    m_title->setObjectName(p + QStringLiteral("Title"));
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);

    m_tabs = new AutomationTimerTabs(p, m_frame);
    // The tab bar only reports the index. The page writes it to the model, and the selection comes
    // back through refresh(), so the model stays the one source of what is selected.
    connect(m_tabs, &AutomationTimerTabs::tabClicked, this, [&page, kind](int i) { page.selectTab(kind, i); });
    connect(m_tabs, &AutomationTimerTabs::renameClicked, this,
            [&page, kind] { zelvaneSpawn(page.renameTimer(kind), "renommer un timer"); });
    column->addWidget(m_tabs);

    m_divider = new ZelvanePanel(color, 0, m_frame);
    m_divider->setFixedHeight(1);
    column->addWidget(m_divider);

    // A wake timer gets a mode selector where the other two kinds get an on/off switch, so exactly
    // one of m_wakeModes and m_switch is created per block.
    if (kind == AutomationKind::wake) {
        m_wakeModes = new AutoWakeModeSelector(m_frame);
        m_wakeModes->setObjectName(QStringLiteral("wakeModeSelector"));
        connect(m_wakeModes, &AutoWakeModeSelector::chosen, this, [&page](int i) { page.setWakeMode(i); });
        column->addWidget(m_wakeModes);
    } else {
        auto *switchRow = new QHBoxLayout;
        const QString label =
            kind == AutomationKind::on ? QStringLiteral("Allumer à une heure") : QStringLiteral("Éteindre à une heure");
        m_switchLabel = pageText(label, 15, false, Qt::white, m_frame);
        m_switchLabel->setWordWrap(true);
        switchRow->addWidget(m_switchLabel, 1);
        m_switch = new AutoSwitch(m_frame);
        m_switch->setObjectName(p + QStringLiteral("Switch"));
        m_switch->setAccessibleName(label);
        // Connected to clicked, not toggled: refresh() calls setChecked(), which emits toggled but
        // not clicked. With toggled, filling the switch from the model would write straight back
        // to the model.
        connect(m_switch, &QAbstractButton::clicked, this,
                [&page, kind](bool checked) { page.setTimerEnabled(kind, checked); });
        switchRow->addWidget(m_switch);
        column->addLayout(switchRow);
    }

    m_time = new AutoRowButton(auto_glyphs::schedule, color, m_frame);
    m_time->setObjectName(p + QStringLiteral("TimeRow"));
    m_time->setLarge(true);
    connect(m_time, &QAbstractButton::clicked, this,
            [&page, kind] { zelvaneSpawn(page.editTime(kind), "heure d'un timer"); });
    column->addWidget(m_time);

    if (kind == AutomationKind::wake) {
        m_duration = new AutoRowButton(auto_glyphs::timer, color, m_frame);
        m_duration->setObjectName(QStringLiteral("wakeDurationRow"));
        connect(m_duration, &QAbstractButton::clicked, this,
                [&page] { zelvaneSpawn(page.editDuration(), "durée du réveil"); });
        column->addWidget(m_duration);
    }

    m_days = new AutoRowButton(auto_glyphs::calendar, color, m_frame);
    m_days->setObjectName(p + QStringLiteral("DaysRow"));
    // The row's content is a set of separate day letters rather than one text, so the accessible
    // name is given by hand.
    m_days->setAccessibleName(QStringLiteral("CHOISIR LES JOURS"));
    auto *letters = new QWidget(m_days);
    auto *lettersRow = new QHBoxLayout(letters);
    lettersRow->setContentsMargins(0, 0, 0, 0);
    lettersRow->setSpacing(10);
    const std::array<const char *, 7> days{"Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi", "Dimanche"};
    // Index 0 is Monday and 6 is Sunday, the same order in which refresh() reads AutomationDays;
    // reordering the names would light the wrong letters. The full day name is passed, not a bare
    // letter, because Mardi and Mercredi would both give "M" and could not have separate text ids.
    for (int i = 0; i < 7; ++i) {
        auto *letter = pageText(QString::fromUtf8(days[size_t(i)]), 16, true, Qt::white, letters);
        letter->setFirstCharacterOnly(true);
        letter->setObjectName(p + QStringLiteral("Day-") + QString::number(i));
        lettersRow->addWidget(letter);
        m_dayLetters[size_t(i)] = letter;
    }
    lettersRow->addStretch(1);
    m_days->setContent(letters);
    connect(m_days, &QAbstractButton::clicked, this,
            [&page, kind] { zelvaneSpawn(page.editDays(kind), "jours d'un timer"); });
    column->addWidget(m_days);

    m_targets = new AutoRowButton(auto_glyphs::lightbulb, color, m_frame);
    m_targets->setObjectName(p + QStringLiteral("TargetsRow"));
    connect(m_targets, &QAbstractButton::clicked, this,
            [&page, kind] { zelvaneSpawn(page.editTargets(kind), "cibles d'un timer"); });
    column->addWidget(m_targets);

    // Turning lights off has no ambiance or effect. The two rows are created together, so
    // refresh() tests m_ambiance alone before using both.
    if (kind != AutomationKind::off) {
        m_ambiance = new AutoRowButton(auto_glyphs::palette, color, m_frame);
        m_ambiance->setObjectName(p + QStringLiteral("AmbianceRow"));
        connect(m_ambiance, &QAbstractButton::clicked, this,
                [&page, kind] { zelvaneSpawn(page.chooseAutomationAmbiance(kind), "ambiance d'un timer"); });
        column->addWidget(m_ambiance);
        m_effect = new AutoRowButton(auto_glyphs::sparkles, color, m_frame);
        m_effect->setObjectName(p + QStringLiteral("EffectRow"));
        connect(m_effect, &QAbstractButton::clicked, this,
                [&page, kind] { zelvaneSpawn(page.chooseAutomationEffect(kind), "effet d'un timer"); });
        column->addWidget(m_effect);
    }
}

QColor AutoTimerBlock::color() const { return kindColor(m_kind); }

// Copies the selected slot of this block's kind into the widgets. When there is no such slot it
// returns at once and the widgets keep their former content.
void AutoTimerBlock::refresh(AutomationModel &model)
{
    const AutomationTimerPtr slot = automationShownTimer(model, m_kind);
    if (!slot)
        return;
    const QColor color = this->color();
    // The wake frame is left out because its border is driven by the pulse set up in
    // AutoPage::buildBlocks(). Setting the accent border here would overwrite the animated one at
    // each model change.
    if (m_kind != AutomationKind::wake)
        m_frame->setBorderColors(automationAccentBorder(color));
    // The glyph is read back from the icon's own label, so only the colour changes and the kind
    // need not be mapped to a glyph again. This needs the label's text to be non-empty.
    autoSetGlyph(m_titleIcon, m_titleIcon->text().at(0).unicode(), color);
    zelvaneSetTextColor(m_title, color);
    m_divider->setFill(color);

    QStringList names;
    // A null timer still adds an empty name. Skipping it would shift the later names, and the
    // selected index, which counts positions in the full list, would point at the wrong tab.
    for (const AutomationTimerPtr &timer : automationList(model, m_kind))
        names << (timer ? timer->name : QString());
    m_tabs->setTimers(names, automationSelectedIndex(model, m_kind), color);

    if (m_switch) {
        m_switch->setColor(color);
        m_switch->setChecked(automationEnabled(*slot, m_kind));
    }
    if (m_wakeModes)
        m_wakeModes->setSelected(automationWakeModeIndex(*slot));
    m_time->setColor(color);
    m_time->setRowText(formatTime(automationTime(*slot, m_kind)));
    // One slot type carries the fields of all kinds, so wakeMode can be read for an "on" or "off"
    // slot too, where it must not influence the display.
    const bool speed = slot->wakeMode == QStringLiteral("speed");
    if (m_duration) {
        m_duration->setColor(color);
        m_duration->setRowText(automationDurationText(*slot));
    }
    m_days->setColor(color);
    const AutomationDays &days = automationDays(*slot, m_kind);
    const QColor on = huePimpOnColor();
    // Chosen days take the "on" colour in every block, whatever the block's own colour. The others
    // are white at alpha 70 of 255, about 27 % opaque.
    for (size_t i = 0; i < 7; ++i)
        zelvaneSetTextColor(m_dayLetters[i], days[i] ? on : QColor(255, 255, 255, 70));
    m_targets->setColor(color);
    const AutomationTargets targets = automationTargets(*slot, m_kind);
    m_targets->setRowText(targetsSummary(targets.allTargets, targets.lightTargets, targets.groupTargets));
    if (m_ambiance) {
        // Only the wake block hides these rows, and only in "speed" mode. For example an "on" slot
        // whose wakeMode is "speed" still shows them, while a wake slot with the same mode does
        // not.
        const bool shown = m_kind == AutomationKind::on || !speed;
        m_ambiance->setVisible(shown);
        m_effect->setVisible(shown);
        m_ambiance->setColor(color);
        m_effect->setColor(color);
        m_ambiance->setRowText(automationAmbianceText(automationAmbiance(*slot, m_kind)));
        m_effect->setRowText(QStringLiteral("Magic Zone / DISCO : ")
                             + automationEffectLabel(automationEffect(*slot, m_kind)));
    }
}

// ---- The page -----------------------------------------------------------------------------------

AutoPage::AutoPage(MainScreenState &state, std::function<void()> onHome, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("autoPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The header takes its own copy of onHome, because the footer's buttons need it again further
    // down.
    outer->addWidget(buildHeader(onHome));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("autoScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because QScrollArea::setWidget() takes ownership of it.
    auto *content = new QWidget;
    scroll->setWidget(content);
    zelvaneClearScrollBackground(scroll);
    outer->addWidget(scroll, 1);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 8, 16, 16);
    m_column->setSpacing(14);

    // The footer is made here, long before the blocks or the notice, which are later inserted at
    // index 0 and so end up above it. The stretch added after it keeps everything at the top when
    // the column is taller than its content.
    m_footer = new QWidget(content);
    m_footer->setObjectName(QStringLiteral("autoFooter"));
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    auto *slogan = new AnimatedSlogan(14, 8, m_footer);
    slogan->setObjectName(QStringLiteral("autoSlogan"));
    footer->addWidget(slogan, 0, Qt::AlignHCenter);
    footer->addWidget(retourHomeButtons(m_footer, {}, onHome));
    m_column->addWidget(m_footer);
    m_column->addStretch(1);

    // Registered after the header exists, since refresh() uses its icon and tabs without testing
    // them. The direct call that follows colours the header; the part below is built later, once
    // the page is visible.
    zelvaneRefreshOnModelChanges(this, m_state, {&model(), &m_state.theme}, [this] { refresh(); });
    refresh();
}

AutoPage::~AutoPage() = default;

AutomationModel &AutoPage::model() const { return zelvaneAutoTimers(m_state).model; }

// The kind's numeric value is the array index, here and in buildBlocks(). The entries are filled
// only when buildBlocks() runs, so there is no block to return before the timer tab has first been
// shown.
AutoTimerBlock *AutoPage::block(AutomationKind kind) const { return m_blocks[size_t(kind)]; }

QWidget *AutoPage::buildHeader(std::function<void()> onHome)
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("autoPresenceHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 10, 6);
    row->setSpacing(10);
    m_headerIcon = autoGlyph(auto_glyphs::schedule, 26, zelvaneTitleColor(), header);
    row->addWidget(m_headerIcon);
    const std::array<QString, 2> labels{QStringLiteral("AUTO"), QStringLiteral("PRESENCE")};
    // The position in this array is the value stored in autoPresenceTabIndex: 0 for AUTO, 1 for
    // PRESENCE. refresh() compares against the same numbers, so the order must not change.
    for (int i = 0; i < 2; ++i) {
        auto *tab = new PageTabButton(labels[size_t(i)], header);
        tab->setObjectName(QStringLiteral("autoPageTab") + QString::number(i));
        connect(tab, &QAbstractButton::clicked, this, [this, i] { selectPageTab(i); });
        row->addWidget(tab, 1);
        m_pageTabs[size_t(i)] = tab;
    }
    auto *close = new AutoGlyphButton(auto_glyphs::close, Qt::white, 40, QStringLiteral("Retour"), header);
    close->setObjectName(QStringLiteral("autoClose"));
    // Calling an empty std::function throws std::bad_function_call, hence the test before the
    // call.
    connect(close, &QAbstractButton::clicked, this, [onHome = std::move(onHome)] {
        if (onHome)
            onHome();
    });
    row->addWidget(close);
    return header;
}

// Runs once, from the first refresh() that finds the page visible on the timer tab. A second run
// would add another set of blocks and leave m_blocks pointing at the new one.
void AutoPage::buildBlocks()
{
    // In its place before the frames are made: the RÉVEIL frame's watch
    // follows the widgets that hold it.
    m_blocksBox = new QWidget(m_column->parentWidget());
    // Index 0 puts the blocks above the footer. If the notice was built earlier it now comes below
    // them, which does not show because refresh() makes only one of the two visible.
    m_column->insertWidget(0, m_blocksBox);
    m_blocksBox->setObjectName(QStringLiteral("autoBlocks"));
    auto *column = new QVBoxLayout(m_blocksBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (AutomationKind kind : {AutomationKind::on, AutomationKind::off, AutomationKind::wake}) {
        auto *block = new AutoTimerBlock(*this, kind, m_blocksBox);
        column->addWidget(block);
        m_blocks[size_t(kind)] = block;
    }
    // Made after the footer: put the footer back at the end of the Tab chain
    // (header, blocks, slogan, buttons).
    QWidget *last = nullptr;
    // Finds the last block widget that accepts Tab. If there is none, the first footer widget that
    // accepts it becomes the starting point below.
    for (QWidget *widget : m_blocksBox->findChildren<QWidget *>())
        if (widget->focusPolicy() & Qt::TabFocus)
            last = widget;
    for (QWidget *widget : m_footer->findChildren<QWidget *>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus))
            continue;
        // setTabOrder() moves its second widget to just after the first, so the chain is built
        // link by link. With L the last block widget and F1, F2 in the footer, the calls (L, F1)
        // and (F1, F2) give L, F1, F2.
        if (last)
            QWidget::setTabOrder(last, widget);
        last = widget;
    }
    AutomationDecoratedPanel *sunrise = m_blocks[size_t(AutomationKind::wake)]->frame();
    // Dividing by 1000.0 keeps the fraction, so 1500 ms gives 1.5. An integer division would give
    // 1, and the border would change only once per second.
    const auto pulse = [sunrise] {
        sunrise->setBorderColors(automationSunriseBorder(zelvaneClock().nowMillis() / 1000.0), false);
    };
    // Called once directly so that the frame starts with the sunrise border instead of the plain
    // accent border set by the block's constructor.
    pulse();
    zelvaneRepaintWhileSeen(sunrise, m_state.shell, pulse);
}

// Like the blocks, the notice is built once and afterwards only shown or hidden. A set m_presence
// is what tells refresh() that this has been done.
void AutoPage::buildPresence()
{
    auto *panel = new AutomationDecoratedPanel(
        {QColor::fromRgba(kAutoCyanAccent), QColor::fromRgba(kAutoPurpleAccent)}, m_column->parentWidget());
    panel->setObjectName(QStringLiteral("autoPresenceNotice"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 16, 18, 16);
    auto *text = new ZelvaneText(kPresenceNotice, {zelvaneTextId(kPresenceNotice)}, panel);
    text->setObjectName(QStringLiteral("autoPresenceText"));
    text->setWordWrap(true);
    text->setFont(autoFont(15));
    zelvaneSetTextColor(text, Qt::white);
    column->addWidget(text);
    m_presence = panel;
    m_column->insertWidget(0, m_presence);
}

// refresh() skips the blocks while the page is hidden, so model changes from that time are caught
// up here. The page is the context object of the queued call, so the call is dropped if the page
// is destroyed first.
void AutoPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // On the next turn: the main screen loads the stored settings (the tab)
    // when it is first shown, after its pages.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

// Works in a fixed order: colour the header, stop if the page is hidden, build what the selected
// tab needs, then set visibility and fill the blocks. The header part runs even while hidden, so
// it may use only widgets made in the constructor.
void AutoPage::refresh()
{
    AutomationModel &m = model();
    const QColor title = zelvaneTitleColor();
    autoSetGlyph(m_headerIcon, auto_glyphs::schedule, title);
    // The cast relies on buildHeader() putting nothing but PageTabButton objects into m_pageTabs.
    for (int i = 0; i < 2; ++i)
        static_cast<PageTabButton *>(m_pageTabs[size_t(i)])->show(m.autoPresenceTabIndex == i, title);
    // Any value other than 1 counts as the timer tab.
    const bool presence = m.autoPresenceTabIndex == 1;
    // Built when first shown: the stored tab is loaded by then.
    if (!isVisible())
        return;
    if (presence && !m_presence)
        buildPresence();
    if (!presence && !m_blocksBox)
        buildBlocks();
    if (m_presence)
        m_presence->setVisible(presence);
    if (m_blocksBox) {
        // Hidden blocks are not filled. They are brought up to date by the refresh that makes them
        // visible again, as this same pass fills all three.
        m_blocksBox->setVisible(!presence);
        if (!presence)
            for (AutoTimerBlock *block : m_blocks)
                block->refresh(m);
    }
}

// ---- The controls ----------------------------------------------------------------------------------

void AutoPage::selectPageTab(int index)
{
    // Only the model is written here. The tabs and the content below follow when the model change
    // triggers refresh().
    automationWritePage(m_state, [index](AutomationModel &m) { m.autoPresenceTabIndex = index; });
}

void AutoPage::selectTab(AutomationKind kind, int index)
{
    // automationSelectedIndex() gives access to the index stored in the model, so the assignment
    // changes the selection of that kind and leaves the other two alone.
    automationWritePage(m_state, [kind, index](AutomationModel &m) { automationSelectedIndex(m, kind) = index; });
}

// Takes the index and the slot at the same moment, so that they describe the same timer when they
// are handed to automationWriteSlot() later. The pointer may be null, which the callers check
// before opening a pop-up.
std::pair<int, AutomationTimerPtr> AutoPage::shownSlot(AutomationKind kind) const
{
    return {automationSelectedIndex(model(), kind), automationShownTimer(model(), kind)};
}

// The click has already flipped the switch on screen. If the write reports failure the model still
// holds the old value and no change will trigger a refresh, so refresh() is called to set the
// switch back.
void AutoPage::setTimerEnabled(AutomationKind kind, bool enabled)
{
    const int index = automationSelectedIndex(model(), kind);
    const AutomationTimerPtr slot = automationShownTimer(model(), kind);
    if (!automationWriteSlot(m_state, kind, slot, index,
                             [kind, enabled](AutomationTimerConfig &s) { automationEnabled(s, kind) = enabled; }))
        refresh();
}

// automationApplyWakeMode() turns the button's index into the slot's settings; the block's refresh
// goes the other way with automationWakeModeIndex() to mark the selected button.
void AutoPage::setWakeMode(int button)
{
    const AutomationKind kind = AutomationKind::wake;
    const int index = automationSelectedIndex(model(), kind);
    automationWriteSlot(m_state, kind, automationShownTimer(model(), kind), index,
                        [button](AutomationTimerConfig &s) { automationApplyWakeMode(s, button); });
}

QCoro::Task<> AutoPage::renameTimer(AutomationKind kind)
{
    // The slot shown when the control was used; the write after the pop-up
    // keeps it across a reload (automationWriteSlot).
    QPointer<AutoPage> self(this);
    // Bound by value, so both live in the coroutine's frame while the pop-up is open. If the
    // user's selection moves in the meantime, the answer still goes to the timer that was being
    // renamed.
    const auto [index, slot] = shownSlot(kind);
    if (!slot)
        co_return;
    const std::optional<QString> name = co_await renameAutomationTimer(QPointer<QWidget>(this), slot->name);
    // The page may have been destroyed during the wait, so self is tested before any member such
    // as m_state is touched. An empty optional means no name was given, and the timer is left as
    // it was.
    if (!self || !name)
        co_return;
    automationWriteSlot(m_state, kind, slot, index, [&name](AutomationTimerConfig &s) { s.name = *name; });
}

QCoro::Task<> AutoPage::editTime(AutomationKind kind)
{
    // The slot shown when the control was used; the write after the pop-up
    // keeps it across a reload (automationWriteSlot).
    QPointer<AutoPage> self(this);
    const auto [index, slot] = shownSlot(kind);
    if (!slot)
        co_return;
    const std::optional<AutomationTime> time = co_await showHueTimeWheel(QPointer<QWidget>(this), automationTime(*slot, kind));
    if (!self || !time)
        co_return;
    // The lambda refers to locals of this coroutine, so automationWriteSlot() has to run it before
    // returning and must not keep it.
    automationWriteSlot(m_state, kind, slot, index, [&](AutomationTimerConfig &s) { automationTime(s, kind) = *time; });
}

QCoro::Task<> AutoPage::editDays(AutomationKind kind)
{
    // The slot shown when the control was used; the write after the pop-up
    // keeps it across a reload (automationWriteSlot).
    QPointer<AutoPage> self(this);
    const auto [index, slot] = shownSlot(kind);
    if (!slot)
        co_return;
    // The pop-up starts from the days stored for this kind and hands back a complete set, which
    // replaces the old one as a whole.
    const std::optional<AutomationDays> days = co_await showDaysPopup(QPointer<QWidget>(this), automationDays(*slot, kind));
    if (!self || !days)
        co_return;
    automationWriteSlot(m_state, kind, slot, index, [&](AutomationTimerConfig &s) { automationDays(s, kind) = *days; });
}

QCoro::Task<> AutoPage::editDuration()
{
    const AutomationKind kind = AutomationKind::wake;
    // The slot shown when the control was used; the write after the pop-up
    // keeps it across a reload (automationWriteSlot).
    QPointer<AutoPage> self(this);
    const auto [index, slot] = shownSlot(kind);
    if (!slot)
        co_return;
    // The mode decides which field is edited: wakeBlinkSeconds, in seconds, for "speed", and
    // wakeDuration, in minutes, otherwise. It is read before the pop-up opens, so a later mode
    // change cannot store seconds as minutes.
    if (slot->wakeMode == QStringLiteral("speed")) {
        const std::optional<int> seconds = co_await showSpeedDurationChoice(QPointer<QWidget>(this));
        if (!self || !seconds)
            co_return;
        automationWriteSlot(m_state, kind, slot, index, [&](AutomationTimerConfig &s) { s.wakeBlinkSeconds = *seconds; });
        co_return;
    }
    const std::optional<int> minutes = co_await showDurationWheel(QPointer<QWidget>(this), slot->wakeDuration);
    if (!self || !minutes)
        co_return;
    automationWriteSlot(m_state, kind, slot, index, [&](AutomationTimerConfig &s) { s.wakeDuration = *minutes; });
}

QCoro::Task<> AutoPage::editTargets(AutomationKind kind)
{
    // The slot shown when the control was used; the write after the pop-up
    // keeps it across a reload (automationWriteSlot).
    QPointer<AutoPage> self(this);
    const auto [index, slot] = shownSlot(kind);
    if (!slot)
        co_return;
    AutoTargetsSources sources;
    // The names are copied when the row is used, so the pop-up does not depend on the light and
    // group lists staying unchanged. Null entries are skipped.
    for (const LightItemPtr &light : m_state.lights)
        if (light)
            sources.lightNames << light->name;
    for (const GroupItemPtr &group : m_state.groups)
        if (group)
            sources.groupNames << group->name;
    // "Mêmes lampes que …": the set that kind's block shows when the row is
    // used (the selected slot of that kind's list, its fields of that kind).
    sources.shownTargets = [self](AutomationKind shown) {
        // This callback belongs to the pop-up and may be called after the page is gone, so it
        // holds the guarded pointer and not this. A vanished page or a missing slot gives an empty
        // set. It reads the model at the time of the call, unlike the names above.
        if (!self)
            return AutomationTargets{};
        const AutomationTimerPtr timer = automationShownTimer(self->model(), shown);
        return timer ? automationTargets(*timer, shown) : AutomationTargets{};
    };
    const AutomationTargets current = automationTargets(*slot, kind);
    const std::optional<AutomationTargets> targets =
        co_await showTargetsPopup(QPointer<QWidget>(this), current, std::move(sources));
    if (!self || !targets)
        co_return;
    // The targets go through a setter because they consist of three parts: the "all" flag, the
    // lights and the groups.
    automationWriteSlot(m_state, kind, slot, index,
                        [&](AutomationTimerConfig &s) { automationSetTargets(s, kind, *targets); });
}

QCoro::Task<> AutoPage::chooseAutomationAmbiance(AutomationKind kind)
{
    // The slot shown when the control was used; the write after the pop-up
    // keeps it across a reload (automationWriteSlot).
    QPointer<AutoPage> self(this);
    const auto [index, slot] = shownSlot(kind);
    if (!slot)
        co_return;
    const AutoAmbianceSections sections = automationAmbianceSections(m_state.lightsModel.ambiances);
    const std::optional<QString> current = automationAmbiance(*slot, kind);
    const std::optional<QString> chosen = co_await showAmbianceListPopup(QPointer<QWidget>(this), sections, current);
    if (!self || !chosen)
        co_return;
    // There are three outcomes. No value was handled above and changes nothing; an empty string
    // clears the ambiance to nullopt; any other string is stored as the new choice.
    automationWriteSlot(m_state, kind, slot, index, [&](AutomationTimerConfig &s) {
        automationAmbiance(s, kind) = chosen->isEmpty() ? std::nullopt : chosen;
    });
}

QCoro::Task<> AutoPage::chooseAutomationEffect(AutomationKind kind)
{
    // The slot shown when the control was used; the write after the pop-up
    // keeps it across a reload (automationWriteSlot).
    QPointer<AutoPage> self(this);
    const auto [index, slot] = shownSlot(kind);
    if (!slot)
        co_return;
    const std::optional<QString> mode = co_await chooseDynamicEffectMode(QPointer<QWidget>(this), automationEffect(*slot, kind));
    if (!self || !mode)
        co_return;
    // The returned mode is stored as it is. Unlike the ambiance, an empty string has no special
    // meaning at this point.
    automationWriteSlot(m_state, kind, slot, index, [&](AutomationTimerConfig &s) { automationEffect(s, kind) = *mode; });
}
