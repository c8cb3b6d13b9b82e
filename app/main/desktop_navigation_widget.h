#pragma once
// The wide frame's navigation pane: the remote's heading, the compact
// connection card, one entry per page (the shown page marked), the title and
// version, and the account's identity.
#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

class MainScreen;
class MainScreenState;
class QVariantAnimation;
class ZelvaneAccountIdentity;

// One entry of the pane: icon, label and chevron in a rounded outline. The
// hover accent and the hovered label live in the model's shell part.
class DesktopNavigationButton : public QAbstractButton {
    Q_OBJECT
public:
    DesktopNavigationButton(MainScreenState &state, char16_t icon, const QString &label, int page,
                            QWidget *parent = nullptr);
    int page() const { return m_page; }
    const QString &label() const { return m_label; }
    bool selected() const;
    bool hovered() const;
    // The outline as it should stand now (its drawing follows over 190 ms).
    QColor outlineColor() const;
    double outlineWidth() const;
    // Takes the model's values again.
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    MainScreenState &m_state;
    char16_t m_icon;
    QString m_label;
    QStringList m_textIds;
    int m_page;
    QColor m_shownOutline;
    QColor m_targetOutline;
    QVariantAnimation *m_outlineAnimation;
};

class DesktopNavigationPane : public QWidget {
    Q_OBJECT
public:
    explicit DesktopNavigationPane(MainScreen &screen, QWidget *parent = nullptr);
    DesktopNavigationButton *button(int page) const;
    // Takes the model's page and hover state again.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<DesktopNavigationButton *> m_buttons;
    ZelvaneAccountIdentity *m_identity;
};
