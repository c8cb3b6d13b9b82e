#pragma once
// Page 2 of the main screen, "AMBIANCES": the card that names what runs and
// stops it after a question, then every way of colouring several lamps at
// once (the editors' entry cards, the personal ambiances, the effects with
// their control cards, the built-in palettes, HYBRID AMBY and the bridge's
// scenes). The names and descriptions of what runs are read by the home
// pages as well.
#include "ambiances/active_ambiance.h"
#include "link/ambiance_item.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class MainScreenState;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class ZelvaneBusyRing;
class ZelvaneMessageBar;
class ZelvaneIconButton;
class ZelvaneStyledButton;
class ZelvaneText;

// Something runs that the active-ambiance card can stop.
bool hasStoppableAmbiance(const MainScreenState &state);
// The general OFF, then (while the main screen stays) nothing active, the
// mode "Normal" and no question pending.
QCoro::Task<> stopActiveAmbiance(MainScreenState &state);

// The second line of an ambiance's card; `compact` below 430 wide.
QString ambianceCardSecondLine(const MainScreenState &state, const AmbianceItem &ambiance, bool compact);
enum class AmbianceCardControl { progress, edit, arrowUp, arrowDown, chevron };
AmbianceCardControl ambianceCardControl(const MainScreenState &state, const AmbianceItem &ambiance);
// A tap on an ambiance's card: unfolds an effect's controls (folding the
// others) or applies the ambiance; nothing while a scene is recalled.
void tapAmbianceCard(MainScreenState &state, const AmbianceItemPtr &ambiance);

// `color` with its value pulsed by the program clock's wall time, shifted
// by `index` (value between 0.42 and 1).
QColor ambianceAnimatedIntensity(const QColor &color, int index);
QColor ambianceAnimatedIntensityAt(const QColor &color, int index, int64_t wallMillis);
// A bright colour drawn from its own generator seeded with the seed's low 31
// bits.
QColor ambianceRandomColor(int64_t seed);

// A dark card: leading icon, translated title, chevron; a tap runs `onTap`.
QAbstractButton *menuCard(char16_t icon, const QString &title, std::function<void()> onTap,
                          std::optional<QColor> iconColor = std::nullopt, QWidget *parent = nullptr);

// The card of one ambiance (personal, built-in or scene). Named
// "ambianceCard:<name>".
class AmbianceCard : public QAbstractButton {
    Q_OBJECT
public:
    AmbianceCard(MainScreenState &state, AmbianceItemPtr ambiance, QWidget *parent = nullptr);
    const AmbianceItemPtr &ambiance() const { return m_ambiance; }
    QString secondLine() const;
    AmbianceCardControl control() const;
    ZelvaneIconButton *editButton() const { return m_edit; }
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool compact() const;
    MainScreenState &m_state;
    AmbianceItemPtr m_ambiance;
    ZelvaneIconButton *m_edit;
    ZelvaneBusyRing *m_ring;
};

// "Ambiance active : …" with its description; a tap asks "Eteindre
// l'ambiance active ?" with "OUI" / "NON".
class ActiveAmbianceStatusCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit ActiveAmbianceStatusCard(MainScreenState &state, QWidget *parent = nullptr);
    void refresh();
    ZelvaneStyledButton *yesButton() const { return m_yes; }
    ZelvaneStyledButton *noButton() const { return m_no; }
    QString title() const;
    QString description() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MainScreenState &m_state;
    ZelvaneText *m_title;
    ZelvaneText *m_description;
    QWidget *m_buttons;
    ZelvaneStyledButton *m_yes;
    ZelvaneStyledButton *m_no;
};

// The AMBIANCES list, in its order: the no-light card (only without a
// light), the editors' and the random ambiance's cards, the personal
// ambiances, the effects with their control cards and the built-in
// palettes, HYBRID AMBY, the bridge's scenes with their status line, the
// card that reads the scenes again and, unless `embeddedInHome`, the slogan
// and RETOUR / HOME (HOME runs `onHome`). The page and the wide window's
// details view both hold it. Named "ambianceScrollableContent".
class AmbianceScrollableContent : public QWidget {
    Q_OBJECT
public:
    AmbianceScrollableContent(MainScreenState &state, bool embeddedInHome, std::function<void()> onHome,
                              QWidget *parent = nullptr);
    bool embeddedInHome() const { return m_embedded; }
    // The cards again when the ambiance list changed; the lines and rings
    // of every card from the model.
    void rebuildLists();
    // No taller than its width needs: a scroll view sizes the list by it.
    QSize minimumSizeHint() const override;

private:
    MainScreenState &m_state;
    bool m_embedded;
    QVBoxLayout *m_personal;
    QVBoxLayout *m_builtin;
    QVBoxLayout *m_scenes;
    QWidget *m_noLight;
    ZelvaneText *m_scenesStatus;
    ZelvaneText *m_syncLine;
    QAbstractButton *m_syncCard;
    ZelvaneBusyRing *m_syncRing;
    QLabel *m_syncIcon;
    QStringList m_shownKeys;
};

AmbianceScrollableContent *ambianceScrollableContent(MainScreenState &state, bool embeddedInHome = false,
                                                     std::function<void()> onHome = {}, QWidget *parent = nullptr);

// The list above in a scroll view that keeps its position in the main
// screen's state under `kAmbiancesScrollKey`, so a list built anew (the
// page or the wide window's details view) opens where the last one was.
inline constexpr char kAmbiancesScrollKey[] = "ambiances-scroll-list";
QScrollArea *ambianceScrollList(MainScreenState &state, bool embeddedInHome, std::function<void()> onHome,
                                QWidget *parent = nullptr);

// Page 2: header, the active-ambiance card, the list, the message bar.
class AmbiancesPage : public QWidget {
    Q_OBJECT
public:
    AmbiancesPage(MainScreenState &state, std::function<void()> onHome, QWidget *parent = nullptr);
    ZelvaneMessageBar *messageBar() const { return m_message; }
    AmbianceScrollableContent *content() const { return m_content; }

private:
    ActiveAmbianceStatusCard *m_status;
    AmbianceScrollableContent *m_content;
    ZelvaneMessageBar *m_message;
};
