/*
 * Edits one hybrid ambiance on a full page and hands the outcome to the coroutine that opened it.
 * The HybridAmbyEditor owns the data: widgets call it, its changed signal leads to refresh(), and
 * that either updates labels and colours in place or rebuilds the zone cards when zonesShape()
 * differs from the shape last built. Leaving through closeWith() writes the result into an object
 * shared with zelvaneOpenHybridAmbyEditor(), which waits for the page's destruction before reading
 * it. So the result must be stored before the page closes, and the page must really be destroyed
 * for the opener to go on.
 */
#include "ambiance_screens/hybrid_editor_screen.h"

#include "base/async.h"
#include "base/shared_result.h"
#include "light_screens/page_parts_widget.h"
#include "main/screen_shell.h"
#include "main_state/main_screen_state.h"
#include "pimp/pimp_colors.h"
#include "widgets/animated_title_widget.h"
#include "widgets/dialog_wait.h"
#include "widgets/hue_sliders_widget.h"
#include "widgets/lamp_action_dialog.h"
#include "widgets/lamp_action_widget.h"
#include "widgets/text_color.h"
#include "widgets/zelvane_panel.h"
#include "widgets/zelvane_text_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QColor kSoftText(255, 255, 255, 179);
const QColor kDimText(255, 255, 255, 110);
const QColor kRed = QColor::fromRgba(0xFFB71C1C);
const QColor kOrange = QColor::fromRgba(0xFFFFAB40);
const QColor kViolet = QColor::fromRgba(0xFF7C4DFF);
const QColor kTurquoise = QColor::fromRgba(0xFF00F5F5);
const QColor kLightBlue = QColor::fromRgba(0xFF40C4FF);
const QColor kDeleteRed = QColor::fromRgba(0xFFFF5252);
constexpr char16_t kPlayGlyph = 0xe037;
constexpr char16_t kSaveGlyph = 0xe161;
constexpr char16_t kAddGlyph = 0xe145;

QColor colorOf(const HybridAmbyZone &zone) { return QColor::fromRgba(zone.color().argb); }

QString modeDescription(HybridAmbyMode mode)
{
    switch (mode) {
    case HybridAmbyMode::fixedColor:
        return QStringLiteral("Une couleur stable");
    case HybridAmbyMode::magicZone:
        return QStringLiteral("Couleurs magiques aléatoires");
    case HybridAmbyMode::magicHueOne:
        return QStringLiteral("Dégradé autour d’une couleur");
    case HybridAmbyMode::multiMagicOne:
        return QStringLiteral("Dégradé coordonné avec une autre zone");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new mode lacks its text.
    return {};
}

// A zone card's frame: a rounded outline whose gradient starts with the
// zone's colour, on a dark fill.
class ZoneFrame : public QWidget {
public:
    explicit ZoneFrame(QColor color, QWidget *parent) : QWidget(parent), m_color(color) {}
    void setColor(QColor color)
    {
        // refresh() passes the colour of each zone on every change of the editor, so an equal
        // colour returns early and spares a repaint.
        if (color == m_color)
            return;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2 pixel pen is centred on the path, so half of it lies outside. Moving the box in by
        // 1 pixel keeps the whole outline inside the widget, where it would otherwise be clipped.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(1, QColor::fromRgba(0xFF7C4DFF));
        painter.setPen(QPen(QBrush(gradient), 2));
        QColor fill = m_color;
        // An alpha of 28 out of 255 is about 11 %, so the black page shows through and the white
        // texts stay readable on a bright zone colour.
        fill.setAlpha(28);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 16, 16);
    }

private:
    QColor m_color;
};

// The zone's number in a disc of its colour.
class ZoneBadge : public QWidget {
public:
    ZoneBadge(int number, QColor color, QWidget *parent) : QWidget(parent), m_number(number), m_color(color)
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(rect());
        // Picks the digit's colour by HSL lightness. A fully saturated hue has 0.5 and gets white;
        // only paler colours above 0.6 get black.
        painter.setPen(m_color.lightnessF() > 0.6 ? Qt::black : Qt::white);
        painter.setFont(zelvanePageFont(14, true));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
    QColor m_color;
};

// A slider between "−" and "+".
QWidget *withEnds(QWidget *slider, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(zelvanePageText(QStringLiteral("−"), 16, true, kSoftText, row));
    line->addWidget(slider, 1);
    line->addWidget(zelvanePageText(QStringLiteral("+"), 16, true, kSoftText, row));
    return row;
}

// Both texts round to whole numbers for display only, for example 49.6 becomes "50 %"; the zone
// keeps its exact value.
QString brightnessText(double brightness) { return QString::number(std::lround(brightness)) + QStringLiteral(" %"); }
QString speedText(double seconds) { return QString::number(std::lround(seconds)) + QStringLiteral(" seconde(s)"); }

// Searches the whole widget tree below the window and takes the first navigator for which
// zelvaneRootNavigator() gives nothing. The result is null without a window or without such a
// navigator, and the caller must check it.
ZelvaneNavigator *routeStackOf(QWidget *window)
{
    if (!window)
        return nullptr;
    for (ZelvaneNavigator *navigator : window->findChildren<ZelvaneNavigator *>())
        if (!zelvaneRootNavigator(navigator))
            return navigator;
    return nullptr;
}
} // namespace

// The editor is created first because the title, the name field and the extra buttons are built
// from its state. closedWith is shared with the opener and must not be null, as closeWith() writes
// through it.
CreateHybridAmbyScreen::CreateHybridAmbyScreen(MainScreenState &state, HybridAmbyEditorRequest request,
                                               std::shared_ptr<Result> closedWith, QWidget *parent)
    : QWidget(parent), m_state(state), m_closedWith(std::move(closedWith))
{
    setObjectName(QStringLiteral("createHybridAmbyScreen"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    m_editor = new HybridAmbyEditor(state.lights, state.groups, request.preset, std::move(request.previewAction),
                                    request.livePreview, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(zelvaneScreenHeader(this, [this] { goHome(this); }));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    zelvaneClearScrollBackground(scroll);
    outer->addWidget(scroll, 1);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    // Title.
    LocalPageTitleOptions titleOptions;
    titleOptions.fitTitle = true;
    titleOptions.titleColor = zelvaneTitleColor();
    column->addWidget(localPageTitleRow(
        content,
        m_editor->editing() ? QStringLiteral("MODIFIER HYBRID AMBY") : QStringLiteral("CRÉER HYBRID AMBY"),
        [this] { closeWith(std::nullopt); }, titleOptions));

    // What a hybrid ambiance is.
    auto *info = new ZelvanePanel(QColor(0xFF, 0xFF, 0xFF, 0x14), 14, content);
    info->setObjectName(QStringLiteral("hybridInfo"));
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 12, 10);
    infoRow->addWidget(zelvaneGlyphLabel(page_glyphs::sparkles, 22, kTurquoise, info), 0, Qt::AlignTop);
    auto *infoText = zelvanePageText(
        QStringLiteral("Une ambiance, plusieurs zones indépendantes. Chaque lampe ne reçoit qu’un seul effet."), 13,
        false, kSoftText, info);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);

    // The name.
    column->addWidget(zelvanePageText(QStringLiteral("NOM DE L’AMBIANCE"), 13, true, kSoftText, content));
    // The field gets its text before textChanged is connected, so filling it does not count as a
    // change of the name.
    m_name = new QLineEdit(m_editor->name(), content);
    m_name->setObjectName(QStringLiteral("hybridName"));
    m_name->setAccessibleName(QStringLiteral("NOM DE L’AMBIANCE"));
    m_name->setFont(zelvanePageFont(16, true));
    column->addWidget(m_name);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) { m_editor->setName(text); });

    // The zones.
    auto *zones = new QWidget(content);
    m_zonesBox = new QVBoxLayout(zones);
    m_zonesBox->setContentsMargins(0, 0, 0, 0);
    m_zonesBox->setSpacing(12);
    column->addWidget(zones);

    // Try, save.
    auto *tryRow = new QHBoxLayout;
    m_try = new ZelvaneStyledButton(QStringLiteral("TESTER SANS ENREGISTRER"), {kTurquoise, Qt::black},
                                    ZelvaneStyledButton::Kind::filled, kPlayGlyph, content);
    m_try->setObjectName(QStringLiteral("hybridTry"));
    m_try->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *ring = new ZelvaneBusyRing(kTurquoise, 22, content);
    ring->setObjectName(QStringLiteral("hybridTryBusy"));
    ring->hide();
    tryRow->addWidget(ring);
    tryRow->addWidget(m_try, 1);
    column->addLayout(tryRow);
    // The preview runs as a spawned coroutine. refresh() disables this button while the editor is
    // busy, so a second tap cannot start another one meanwhile.
    connect(m_try, &QAbstractButton::clicked, this, [this] { zelvaneSpawn(m_editor->preview(), "aperçu HYBRID AMBY"); });
    auto *save = new ZelvaneStyledButton(QStringLiteral("ENREGISTRER ET LANCER"), {kViolet, Qt::white},
                                         ZelvaneStyledButton::Kind::filled, kSaveGlyph, content);
    save->setObjectName(QStringLiteral("hybridSave"));
    save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(save);
    // save() gives an empty result when nothing can be saved. The page then stays open with all
    // entries kept, and only a real result closes it.
    connect(save, &QAbstractButton::clicked, this, [this] {
        if (std::optional<HybridAmbyEditResult> result = m_editor->save())
            closeWith(std::move(result));
    });

    // Copying and erasing need a preset that already exists, so a page that creates one does not
    // offer them.
    if (m_editor->editing()) {
        auto *actions = new QHBoxLayout;
        auto *copy = zelvaneDetailActionButton(
            kLightBlue, page_glyphs::copy, QStringLiteral("DUPLIQUER"),
            [this] {
                if (std::optional<HybridAmbyEditResult> result = m_editor->duplicate())
                    closeWith(std::move(result));
            },
            {.key = QStringLiteral("hybridDuplicate")}, content);
        copy->setObjectName(QStringLiteral("hybridDuplicate"));
        auto *remove = zelvaneDetailActionButton(
            kDeleteRed, page_glyphs::deleteIcon, QStringLiteral("EFFACER"),
            [this] { zelvaneSpawn(deletePreset(), "effacer HYBRID AMBY"); }, {.key = QStringLiteral("hybridDelete")},
            content);
        remove->setObjectName(QStringLiteral("hybridDelete"));
        actions->addWidget(copy, 1);
        actions->addWidget(remove, 1);
        column->addLayout(actions);
    }

    column->addWidget(new AnimatedSlogan(14, 8, content), 0, Qt::AlignHCenter);
    column->addWidget(retourHomeButtons(content, [this] { closeWith(std::nullopt); }));
    column->addStretch(1);

    // The message bar belongs to the outer column and not to the scrolled content, so an error is
    // visible wherever the user has scrolled to.
    m_message = new ZelvaneMessageBar(this);
    m_message->setObjectName(QStringLiteral("hybridMessage"));
    outer->addWidget(m_message);
    outer->addWidget(zelvaneScreenBottomBar(this, main_pages::ambiances));
    zelvaneAddScreenDrawer(this);

    // The signals are connected before the first refresh(). m_builtShape is still empty at that
    // point, so the first zone or target choice found by zonesShape() makes refresh() build the
    // cards.
    connect(m_editor, &HybridAmbyEditor::error, this, &CreateHybridAmbyScreen::showError);
    connect(m_editor, &HybridAmbyEditor::changed, this, &CreateHybridAmbyScreen::refresh);
    // The ring is the context object of this connection, which therefore ends with the ring that
    // the lambda captures.
    connect(m_editor, &HybridAmbyEditor::changed, ring, [this, ring] { ring->setVisible(m_editor->busy()); });
    refresh();
}

CreateHybridAmbyScreen::~CreateHybridAmbyScreen() = default;

// The one way out that carries a result. An empty one means cancelled. It is written before the
// page starts to close, since the opener reads it once the page is destroyed.
void CreateHybridAmbyScreen::closeWith(Result result)
{
    *m_closedWith = std::move(result);
    // When no navigator closes the page, it deletes itself. Without this the destroyed signal
    // would not come and the opener would wait forever.
    if (!zelvaneCloseScreen(this))
        deleteLater();
}

// Shows the editor's refusal and brings the cards back in line with the data.
void CreateHybridAmbyScreen::showError(const QString &text)
{
    m_message->showMessage(text, kRed);
    // A refused choice shows the zone as it stayed.
    m_builtShape.clear();
    // A combo box has already moved to the refused item by now, while the zone and so zonesShape()
    // are unchanged. Only the emptied m_builtShape makes this call rebuild the cards and put the
    // old choice back.
    refresh();
}

// Asks for confirmation and then only reports the wish: the page closes with deleted set, and
// acting on it is left to whoever opened the editor.
QCoro::Task<> CreateHybridAmbyScreen::deletePreset()
{
    // The page can be destroyed while the dialog is awaited. The guarded pointer turns null in
    // that case and is tested before any member is used again.
    QPointer<CreateHybridAmbyScreen> self(this);
    // Trimmed, so a name made only of spaces counts as empty and the question shows "Hybrid Amby"
    // in its place.
    const QString name = m_editor->name().trimmed();
    auto *dialog = new ZelvaneLampDialog(QStringLiteral("Effacer cette Hybrid Amby ?"), this);
    dialog->setObjectName(QStringLiteral("hybridDeleteDialog"));
    auto *text = zelvanePageText(QStringLiteral("« ") + (name.isEmpty() ? QStringLiteral("Hybrid Amby") : name)
                                     + QStringLiteral(" » sera définitivement effacée."),
                                 14, false, kSoftText, dialog);
    text->setComposite(true);
    text->setWordWrap(true);
    dialog->setContent(text);
    auto *cancel = zelvaneDialogCancelButton(dialog);
    cancel->setObjectName(QStringLiteral("hybridDeleteCancel"));
    dialog->addAction(cancel);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    auto *confirm = new ZelvaneStyledButton(QStringLiteral("EFFACER"), {kRed, Qt::white},
                                            ZelvaneStyledButton::Kind::filled, page_glyphs::deleteIcon, dialog);
    confirm->setObjectName(QStringLiteral("hybridDeleteConfirm"));
    dialog->addAction(confirm);
    connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Only a dialog that ended with accept() counts as a yes; the cancel button ends it with
    // reject().
    const bool confirmed =
        co_await zelvaneRunDialog(dialog, [](QDialog &d) { return d.result() == QDialog::Accepted; }, false);
    if (confirmed && self)
        closeWith(HybridAmbyEditResult{.deleted = true});
}

// Describes what decides which widgets the cards contain: the zones in order with id, target and
// mode, then the target choices. A zone with id z1 and target key t1 starts as "z1|t1|" followed
// by its mode name. Colour, brightness and speed are left out on purpose: if they counted,
// dragging a slider would rebuild the cards and destroy that very slider under the pointer.
QString CreateHybridAmbyScreen::zonesShape() const
{
    QString shape;
    for (const HybridAmbyZone &zone : m_editor->zones())
        shape += zone.id + QLatin1Char('|') + zone.targetKey() + QLatin1Char('|') + hybridAmbyModeName(zone.mode)
            + QLatin1Char(';');
    // The lamp counts of the choices follow the bridge's lists.
    for (const HybridTargetOption &option : m_editor->targetOptions())
        shape += option.key() + QString::number(option.lampCount);
    return shape;
}

// Runs on every change of the editor, so it takes the cheap way when it can.
void CreateHybridAmbyScreen::refresh()
{
    m_try->setLabel(m_editor->livePreviewActive() ? QStringLiteral("APERÇU EN TEMPS RÉEL ACTIF")
                                                  : QStringLiteral("TESTER SANS ENREGISTRER"));
    m_try->setEnabled(!m_editor->busy());
    // A different target, mode, zone or lamp count needs other widgets. The new cards are built
    // from current values, so there is nothing left to update afterwards.
    if (zonesShape() != m_builtShape) {
        rebuildZones();
        return;
    }
    const std::vector<HybridAmbyZone> &zones = m_editor->zones();
    // Labels and zones are matched by position. Both sizes bound the loop, so a difference between
    // the two lists cannot read past either end.
    for (size_t i = 0; i < zones.size() && i < m_zoneLabels.size(); ++i) {
        const ZoneLabels &labels = m_zoneLabels[i];
        if (labels.brightness)
            labels.brightness->setSourceText(brightnessText(zones[i].brightness));
        // A zone of fixed colour has no speed row, and its pointer is null here.
        if (labels.speed)
            labels.speed->setSourceText(speedText(zones[i].speedSeconds));
        // ZoneFrame declares no Q_OBJECT, so qobject_cast is not available. The static cast holds
        // because zoneCard() stores nothing but a ZoneFrame in this field; a null pointer passes
        // through the cast and is skipped.
        if (auto *frame = static_cast<ZoneFrame *>(labels.frame.data()))
            frame->setColor(colorOf(zones[i]));
    }
}

// Replaces all cards, as a card depends on its position, on the number of zones and on the modes
// of the others.
void CreateHybridAmbyScreen::rebuildZones()
{
    // The shape is recorded before the cards are built, so the next refresh() compares against
    // what is on screen and does not rebuild again.
    m_builtShape = zonesShape();
    // The labels belong to the old cards, so their pointers are dropped before those widgets are
    // given up.
    m_zoneLabels.clear();
    while (QLayoutItem *item = m_zonesBox->takeAt(0)) {
        // deleteLater() is needed because a rebuild can run inside a signal of a combo box or
        // button in one of these cards, which must survive until its handler has returned.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // A copy, so the references passed to zoneCard() stay valid for the whole loop whatever
    // happens to the editor's own list.
    const std::vector<HybridAmbyZone> zones = m_editor->zones();
    for (int index = 0; index < int(zones.size()); ++index)
        m_zonesBox->addWidget(zoneCard(index, zones[size_t(index)]));
    // The button that adds a zone normally sits in the last card. Without zones there is no card,
    // so it is placed here by itself.
    if (zones.empty()) {
        auto *add = new ZelvaneStyledButton(QStringLiteral("AJOUTER UNE ZONE"), {kViolet, Qt::white},
                                            ZelvaneStyledButton::Kind::filled, kAddGlyph, m_zonesBox->parentWidget());
        add->setObjectName(QStringLiteral("hybridAddZone"));
        connect(add, &QAbstractButton::clicked, this, [this] { m_editor->addZone(); });
        m_zonesBox->addWidget(add);
    }
}

// Builds the card for the zone at this index and appends its labels to m_zoneLabels. The zone
// reference lives only as long as the loop in rebuildZones(), so the handlers below capture the
// index and never the zone.
QWidget *CreateHybridAmbyScreen::zoneCard(int index, const HybridAmbyZone &zone)
{
    const int count = int(m_editor->zones().size());
    const QColor color = colorOf(zone);
    auto *frame = new ZoneFrame(color, m_zonesBox->parentWidget());
    frame->setObjectName(QStringLiteral("hybridZone-") + QString::number(index + 1));
    ZoneLabels labels;
    labels.frame = frame;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    // Reads the zone afresh at each change instead of using the one the card was built from. If
    // brightness goes to 40 and the colour is moved next, the copy made for the colour still holds
    // 40. The index check covers a handler of a card that outlives its zone.
    auto change = [this, index](HybridAmbyZone::Changes changes) {
        if (index < int(m_editor->zones().size()))
            m_editor->updateZone(index, m_editor->zones()[size_t(index)].copyWith(changes));
    };

    // Header.
    auto *header = new QHBoxLayout;
    header->addWidget(new ZoneBadge(index + 1, color, frame));
    auto *title = zelvanePageText(QStringLiteral("ZONE ") + QString::number(index + 1), 15, true, Qt::white, frame);
    title->setComposite(true);
    header->addWidget(title, 1);
    // A single zone gets no delete button, so this page cannot remove the last one.
    if (count > 1) {
        auto *remove = new ZelvanePillButton(QString(), page_glyphs::deleteIcon, Qt::transparent, kDeleteRed, frame);
        remove->setObjectName(QStringLiteral("hybridZoneDelete-") + QString::number(index + 1));
        remove->setToolTip(QStringLiteral("Supprimer cette zone"));
        remove->setAccessibleName(QStringLiteral("Supprimer cette zone"));
        connect(remove, &QAbstractButton::clicked, this, [this, index] { m_editor->removeZone(index); });
        header->addWidget(remove);
    }
    column->addLayout(header);

    // The two target lists.
    const bool lampZone = zone.targetType == HybridAmbyTargetType::light;
    auto *lists = new QHBoxLayout;
    lists->setSpacing(10);
    // Called twice and only inside this function, which makes capturing by reference acceptable.
    // The handler connected inside it runs later and therefore captures by value.
    auto targetList = [&](bool lamps) {
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(zelvanePageText(lamps ? QStringLiteral("LAMPES") : QStringLiteral("GROUPES"), 12, true,
                                       kSoftText, frame));
        auto *combo = new QComboBox(frame);
        combo->setObjectName((lamps ? QStringLiteral("hybridLamps-") : QStringLiteral("hybridGroups-"))
                             + QString::number(index + 1));
        combo->setAccessibleName(lamps ? QStringLiteral("LAMPES") : QStringLiteral("GROUPES"));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(6);
        combo->setPlaceholderText(QStringLiteral("Choisir"));
        combo->setFocusPolicy(Qt::StrongFocus);
        // Stays -1 when no choice matches the zone's target, for instance one that is no longer in
        // the list; the box then shows its placeholder.
        int chosen = -1;
        // Single lamps go to one list; groups and the choice of all lamps share the other. A group
        // named Salon with 4 lamps reads "Salon · 4", and all of 12 lamps read "TOUTES · 12".
        for (const HybridTargetOption &option : m_editor->targetOptionsFor(zone)) {
            const bool isLamp = option.type == HybridAmbyTargetType::light;
            if (isLamp != lamps)
                continue;
            QString shown = option.name;
            if (option.type == HybridAmbyTargetType::group)
                shown += QStringLiteral(" · ") + QString::number(option.lampCount);
            else if (option.type == HybridAmbyTargetType::allLights)
                shown = QStringLiteral("TOUTES · ") + QString::number(option.lampCount);
            if (option.key() == zone.targetKey())
                chosen = combo->count();
            combo->addItem(shown, option.key());
        }
        {
            // A zone has one target, so only the list of its kind shows a selection. For a lamp,
            // LAMPES shows it and GROUPES shows "Choisir" in dim text. Signals are blocked so that
            // this setup reaches no listener.
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(lamps == lampZone ? chosen : -1);
        }
        zelvaneSetTextColor(combo, lamps == lampZone ? QColor(Qt::white) : kDimText);
        // activated is sent only for a choice by the user, unlike currentIndexChanged, so code
        // that sets the index cannot change the target. The item's data carries the key; the shown
        // text is not unique enough to find a target by.
        connect(combo, &QComboBox::activated, this, [this, index, combo](int item) {
            m_editor->changeTarget(index, combo->itemData(item).toString());
        });
        box->addWidget(combo);
        lists->addLayout(box, 1);
    };
    targetList(false);
    targetList(true);
    column->addLayout(lists);

    // The target line.
    auto *target = zelvaneNameText(HybridAmbyTargetTypeLabel::label(zone.targetType) + QStringLiteral(" · ")
                                       + zone.targetName,
                                   13, true, color, frame);
    target->setMaxLines(2);
    target->setWordWrap(true);
    target->setObjectName(QStringLiteral("hybridTarget-") + QString::number(index + 1));
    column->addWidget(target);

    // The effect.
    column->addWidget(zelvanePageText(QStringLiteral("EFFET DE CETTE ZONE"), 12, true, kSoftText, frame));
    auto *effect = new QComboBox(frame);
    effect->setObjectName(QStringLiteral("hybridEffect-") + QString::number(index + 1));
    effect->setAccessibleName(QStringLiteral("EFFET DE CETTE ZONE"));
    effect->setFocusPolicy(Qt::StrongFocus);
    const HybridAmbyMode modes[] = {HybridAmbyMode::fixedColor, HybridAmbyMode::magicZone, HybridAmbyMode::magicHueOne,
                                    HybridAmbyMode::multiMagicOne};
    // Each item carries the mode's name as data beside its label, so the handler does not depend
    // on the displayed text. The current mode is selected before the handler is connected.
    for (HybridAmbyMode mode : modes) {
        effect->addItem(HybridAmbyModeLabel::label(mode), hybridAmbyModeName(mode));
        if (mode == zone.mode)
            effect->setCurrentIndex(effect->count() - 1);
    }
    zelvaneSetTextColor(effect, Qt::white);
    connect(effect, &QComboBox::activated, this, [change, effect](int item) {
        // A name that matches no mode is ignored and the zone stays as it is.
        if (const auto mode = hybridAmbyModeFromName(effect->itemData(item).toString()))
            change({.mode = *mode});
    });
    column->addWidget(effect);
    column->addWidget(zelvanePageText(modeDescription(zone.mode), 12, false, kSoftText, frame));
    // This zone is part of the count, so 1 means it is alone and gets the hint, while 2 means a
    // partner exists. Changing the mode of any zone changes zonesShape(), so the hints of all
    // cards are worked out again.
    const auto multi = std::count_if(m_editor->zones().begin(), m_editor->zones().end(),
                                     [](const HybridAmbyZone &z) { return z.mode == HybridAmbyMode::multiMagicOne; });
    if (zone.mode == HybridAmbyMode::multiMagicOne && multi < 2) {
        auto *hint = zelvanePageText(QStringLiteral("Choisis ZADAZ AZIVA DIV sur au moins une seconde zone."), 12,
                                     true, kOrange, frame);
        hint->setWordWrap(true);
        hint->setObjectName(QStringLiteral("hybridMultiHint-") + QString::number(index + 1));
        column->addWidget(hint);
    }

    // Colour, intensity, speed.
    if (zone.mode != HybridAmbyMode::magicZone) {
        column->addWidget(zelvanePageText(QStringLiteral("COULEUR"), 12, true, kSoftText, frame));
        // The zone stores the colour as a fraction and the slider works in hundredths: 0.25 is
        // shown as 25, and a move to 30 is stored as 0.3.
        auto *hue = rainbowHueSlider(
            zone.colorSlider * 100.0, 0, [change](int value) { change({.colorSlider = value / 100.0}); }, {}, {}, frame);
        hue->setObjectName(QStringLiteral("hybridColor-") + QString::number(index + 1));
        hue->setAccessibleName(QStringLiteral("COULEUR"));
        column->addWidget(withEnds(hue, frame));
    }
    auto *intensityRow = new QHBoxLayout;
    intensityRow->addWidget(zelvanePageText(QStringLiteral("INTENSITÉ"), 12, true, kSoftText, frame), 1);
    // Kept in labels so that refresh() can change the number in place while the slider is used.
    labels.brightness = zelvanePageText(brightnessText(zone.brightness), 12, true, Qt::white, frame);
    labels.brightness->setObjectName(QStringLiteral("hybridBrightnessValue-") + QString::number(index + 1));
    intensityRow->addWidget(labels.brightness);
    column->addLayout(intensityRow);
    auto *intensity = thinHueSlider(color, zone.brightness, 1, [change](int value) { change({.brightness = double(value)}); },
                                    {}, frame);
    intensity->setObjectName(QStringLiteral("hybridBrightness-") + QString::number(index + 1));
    intensity->setAccessibleName(QStringLiteral("INTENSITÉ"));
    column->addWidget(withEnds(intensity, frame));
    // A fixed colour does not move, so the row is left out and labels.speed stays null, which
    // refresh() checks for.
    if (zone.mode != HybridAmbyMode::fixedColor) {
        auto *speedRow = new QHBoxLayout;
        speedRow->addWidget(zelvanePageText(QStringLiteral("VITESSE"), 12, true, kSoftText, frame), 1);
        labels.speed = zelvanePageText(speedText(zone.speedSeconds), 12, true, Qt::white, frame);
        labels.speed->setComposite(true);
        labels.speed->setObjectName(QStringLiteral("hybridSpeedValue-") + QString::number(index + 1));
        speedRow->addWidget(labels.speed);
        column->addLayout(speedRow);
        // The slider is created at 1 and gets its real position below. Its position passes through
        // the same conversion that places the stored seconds on the slider.
        auto *speed = thinHueSlider(
            color, 1, 1,
            [change](int position) { change({.speedSeconds = double(zelvaneHybridSpeedControlFromSeconds(position))}); },
            {}, frame);
        // The range has to be in place before the value is shown, as a value set under another
        // range could be cut to that range.
        speed->setRange(1, 8);
        speed->showValue(zelvaneHybridSpeedControlFromSeconds(zone.speedSeconds));
        speed->setObjectName(QStringLiteral("hybridSpeed-") + QString::number(index + 1));
        speed->setAccessibleName(QStringLiteral("VITESSE"));
        column->addWidget(withEnds(speed, frame));
    }

    // Only the last card ends with the button that adds a zone. As every added or removed zone
    // rebuilds all cards, the button moves along.
    if (index == count - 1) {
        auto *divider = new ZelvanePanel(QColor(0xFF, 0xFF, 0xFF, 0x22), 0, frame);
        divider->setFixedHeight(1);
        column->addWidget(divider);
        auto *add = new ZelvaneStyledButton(QStringLiteral("AJOUTER UNE ZONE"), {kViolet, Qt::white},
                                            ZelvaneStyledButton::Kind::filled, kAddGlyph, frame);
        add->setObjectName(QStringLiteral("hybridAddZone"));
        connect(add, &QAbstractButton::clicked, this, [this] { m_editor->addZone(); });
        column->addWidget(add);
    }
    // Appended at the end, so the cards must be built in index order for m_zoneLabels[i] to belong
    // to zone i.
    m_zoneLabels.push_back(labels);
    return frame;
}

// Opens the page and finishes with its result once the page is gone. An empty result means
// cancelled or that there was no place to show the page.
QCoro::Task<std::optional<HybridAmbyEditResult>> zelvaneOpenHybridAmbyEditor(MainScreenState &state,
                                                                             HybridAmbyEditorRequest request)
{
    ZelvaneNavigator *routes = routeStackOf(zelvaneMainScreenWindow(state));
    if (!routes)
        co_return std::nullopt;
    // Starts empty, so a page that goes away without closeWith() counts as cancelled. It is shared
    // because it has to be read after the page that wrote it is destroyed.
    auto closedWith = std::make_shared<CreateHybridAmbyScreen::Result>();
    // Copied out first, since the request is moved into the page on the next line.
    const auto onShown = request.onShown;
    auto *screen = new CreateHybridAmbyScreen(state, std::move(request), closedWith);
    // Resumed from the event loop once the page is gone.
    SharedResult<bool> gone;
    // Connected before the page is pushed, so even an immediate destruction is noticed. The lambda
    // holds its own copy of the shared result.
    QObject::connect(screen, &QObject::destroyed, [gone] { gone.complete(true); });
    routes->push(screen);
    QPointer<CreateHybridAmbyScreen> shown(screen);
    // Runs on the next turn of the event loop, after the push has returned and this coroutine is
    // waiting. With the page as context the call is dropped if the page is already gone, and an
    // empty onShown is skipped.
    QTimer::singleShot(0, screen, [shown, onShown] {
        if (shown && onShown)
            onShown(&shown->editor());
    });
    co_await gone;
    co_return *closedWith;
}
