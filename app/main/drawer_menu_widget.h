#pragma once
// The navigation drawers: `drawerMenu` of the main screen and `GlobalDrawer`
// of pushed screens, their entries (`HueDrawerMenuCard`), and the overlay
// that slides a drawer over its page frame.
#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class MainScreen;
class QVBoxLayout;

// Shows the drawer at the left of `host` over a dimmed page; a click on the
// dimmed part or Escape closes it. The header's menu button opens the
// overlay of the nearest page frame that has one. The drawer is built by
// `build` when first opened, and then stays.
class ZelvaneDrawerOverlay : public QWidget {
    Q_OBJECT
public:
    ZelvaneDrawerOverlay(std::function<QWidget *()> build, QWidget *host);
    // Null until the drawer is first opened.
    QWidget *drawer() const { return m_drawer; }
    void openDrawer();
    void closeDrawer();
    bool isOpen() const { return isVisible(); }
    // The overlay of `widget`'s nearest ancestor frame that has one.
    static ZelvaneDrawerOverlay *nearest(const QWidget *widget);
    // The overlay holding `widget`, or null.
    static ZelvaneDrawerOverlay *holding(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    std::function<QWidget *()> m_build;
    QWidget *m_drawer = nullptr;
};

// One drawer entry: icon, label and chevron on a dark card; the mouse draws
// a random accent for its border.
class HueDrawerMenuCard : public QAbstractButton {
    Q_OBJECT
public:
    HueDrawerMenuCard(char16_t icon, const QString &label, std::function<void()> action, QWidget *parent = nullptr);
    const QString &label() const { return m_label; }
    const std::optional<QColor> &hoverAccent() const { return m_hoverAccent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    char16_t m_icon;
    QString m_label;
    QStringList m_textIds;
    std::function<void()> m_action;
    std::optional<QColor> m_hoverAccent;
};

// The common frame of both drawers: black, margin 20, a column of entries.
class ZelvaneDrawerPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZelvaneDrawerPanel(QWidget *parent = nullptr);
    // An entry whose action runs after the drawer closed.
    HueDrawerMenuCard *addEntry(const QString &objectName, char16_t icon, const QString &label,
                                std::function<void()> action);
    QVBoxLayout *column() const { return m_column; }
    // The centred title and version, 38 % white.
    void addVersionLine(int pixelSize);

Q_SIGNALS:
    // The drawer is about to show: texts that may have changed are read again.
    void aboutToOpen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

// The main screen's drawer.
ZelvaneDrawerPanel *drawerMenu(MainScreen &screen);

// The drawer of pushed screens: every page entry leaves for a new main screen.
class GlobalDrawer : public ZelvaneDrawerPanel {
    Q_OBJECT
public:
    explicit GlobalDrawer(QWidget *parent = nullptr);
};
