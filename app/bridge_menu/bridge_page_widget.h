#pragma once
// The frame of the bridge pages and the pages built on it: any
// dialog-shaped content shown as a full page that returns a typed result
// (`hueBridgeActionPage`), the tinted choice card, the outlined button style
// and the network search page over `HueBridgeDiscoverySearch`.
#include "bridge/hue_bridge_discovery_logic.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class ZelvaneNavigator;

// Glyphs of the bridge pages (Material Icons).
namespace bridge_icons {
inline constexpr char16_t radar = 0xf04e;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t homeWork = 0xea09;
inline constexpr char16_t touchApp = 0xe913;
inline constexpr char16_t swapHoriz = 0xe8d4;
inline constexpr char16_t rocket = 0xeb9b;
inline constexpr char16_t build = 0xe869;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t searchOff = 0xea76;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t qrScanner = 0xf206;
inline constexpr char16_t editLocation = 0xe1c5;
inline constexpr char16_t house = 0xe88a;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t expandLess = 0xe5ce;
} // namespace bridge_icons

// The frame of every bridge page: on the window's route stack the app header,
// drawer and bottom bar; inside the wide frame's centre none of them. A title
// row (title, actions, close button named `closeKey`) above the body, on black.
class HueBridgePageScaffold : public QWidget {
    Q_OBJECT
public:
    HueBridgePageScaffold(const QString &title, QWidget *body, QList<QWidget *> actions, std::function<void()> onHome,
                          const QString &closeKey, QWidget *parent = nullptr);

    // Closes this page only.
    void closePage();
    // Without `onHome`, `goHome`; with it, back to the first page of this
    // navigator, then `onHome`.
    void runHome();
    // Whether the app's header, drawer and bottom bar are shown.
    bool onRootNavigator() const { return m_onRoot; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
    std::function<void()> m_onHome;
    bool m_framed = false;
    bool m_onRoot = false;
};

// The tinted card: the child on the colour at 8 %, border at 85 %, radius 16.
// Clickable when `setClickable` (Enter/Space once focused).
class HueBridgeChoiceCard : public QAbstractButton {
    Q_OBJECT
public:
    HueBridgeChoiceCard(QColor color, QWidget *child, QWidget *parent = nullptr);
    void setClickable(bool clickable);
    QColor color() const { return m_color; }
    void setColor(QColor color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor m_color;
};

class QLabel;
// An icon of the Material Icons font, as plain text.
QLabel *hueBridgeGlyph(char16_t icon, int size, QWidget *parent = nullptr);
// A wrapped plain-text label in the theme's font (bold: the black weight).
QLabel *hueBridgeText(const QString &value, int size, bool bold, QWidget *parent = nullptr);

// A row of a card: icon, title and line, chevron.
struct HueBridgeCardRow {
    QWidget *widget;
    QLabel *icon;
    QLabel *title;
    QLabel *line;
    QLabel *chevron;
};
HueBridgeCardRow hueBridgeCardRow(char16_t icon, const QString &title, const QString &line, bool chevron);
// The row in a clickable choice card of `color` named `name`.
HueBridgeChoiceCard *hueBridgeOutlinedCard(const QString &name, QColor color, const HueBridgeCardRow &row,
                                           QWidget *parent = nullptr);

// The outlined buttons of the bridge pages, in one of the window sheet's
// tints (widgets/widget_look.h: cyan, pink, green, violet, mint, white).
class QPushButton;
// Gives an action button the tint of `color`; the button is styled again only
// when the tint changes.
void hueBridgeSetActionTint(QPushButton *button, QColor color);
QPushButton *hueBridgeActionButton(const QString &text, char16_t icon, QColor color, const QString &objectName,
                                   QWidget *parent = nullptr);

// The nearest navigator of `context` (the wide frame's centre, else the root).
ZelvaneNavigator *hueBridgeNavigatorOf(const QWidget *context);

// Dialog-shaped content of an action page: the title (the page's title),
// the content, and the buttons below it.
struct HueBridgeDialogContent {
    QString title;
    QWidget *content = nullptr;
    QList<QWidget *> buttons;
};

namespace bridge_page_detail {
// Pushes the frame of `content` on the nearest navigator of `context`; the
// returned page is destroyed when closed. Null (and `content` deleted) when
// there is no navigator.
HueBridgePageScaffold *pushActionPage(QWidget *context, HueBridgeDialogContent content, std::function<void()> onHome);

class PageGone : public QObject {
    Q_OBJECT
public:
    explicit PageGone(QObject *page);
Q_SIGNALS:
    void gone();
};
} // namespace bridge_page_detail

// Closes an action page with its result.
template <typename T> using HueBridgePageCloser = std::function<void(T)>;

// Pushes a full page showing the dialog `build` makes and completes with the
// result a control passes to the closer, or nothing when the page was closed
// otherwise (close button, "RETOUR", "HOME", a route change).
template <typename T>
QCoro::Task<std::optional<T>> hueBridgeActionPage(QPointer<QWidget> context,
                                                 std::function<HueBridgeDialogContent(HueBridgePageCloser<T>)> build,
                                                 std::function<void()> onHome)
{
    if (!context)
        co_return std::nullopt;
    auto result = std::make_shared<std::optional<T>>();
    auto page = std::make_shared<QPointer<HueBridgePageScaffold>>();
    HueBridgePageCloser<T> closer = [result, page](T value) {
        if (!*page || result->has_value())
            return;
        *result = std::move(value);
        (*page)->closePage();
    };
    HueBridgePageScaffold *pushed = bridge_page_detail::pushActionPage(context, build(closer), std::move(onHome));
    if (!pushed)
        co_return std::nullopt;
    *page = pushed;
    auto watch = std::make_unique<bridge_page_detail::PageGone>(pushed);
    co_await qCoro(watch.get(), &bridge_page_detail::PageGone::gone);
    co_return *result;
}

class HueBridgeDiscoverySearch;

// The network search page: one search with its 25 s limit, its three
// states, and the typed address or Hue list when nothing was found.
class HueBridgeDiscoveryPage : public QWidget {
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<QList<HueDiscoveredBridge>>()>;
    using Finish = std::function<void(std::optional<QList<HueDiscoveredBridge>>)>;
    HueBridgeDiscoveryPage(Search search, Finish finish, QWidget *parent = nullptr);
    ~HueBridgeDiscoveryPage() override;
    HueBridgeDiscoverySearch &search() { return *m_search; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void useManualAddress();

    std::unique_ptr<HueBridgeDiscoverySearch> m_search;
    Finish m_finish;
    bool m_started = false;
    HueBridgeChoiceCard *m_card;
    QWidget *m_searchingBox;
    QWidget *m_foundBox;
    QWidget *m_emptyBox;
    QWidget *m_buttons;
    QWidget *m_manualBox;
    class QLabel *m_foundHeading;
    QVBoxLayout *m_resultList;
    QLabel *m_emptyHeading;
    QLabel *m_emptyDetail;
    QPushButton *m_main;
    class QPlainTextEdit *m_manual;
    QLabel *m_manualError;
};

// Pushes the search page on the nearest navigator of `context`: the list it
// continues with, or nothing when closed.
QCoro::Task<std::optional<QList<HueDiscoveredBridge>>> hueShowBridgeDiscoveryPage(QPointer<QWidget> context,
                                                                                  HueBridgeDiscoveryPage::Search search);
