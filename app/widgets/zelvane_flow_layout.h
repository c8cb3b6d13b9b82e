#pragma once
// A layout that places its widgets left to right and wraps them onto new
// rows, its height following its width. An item wider than the row gets the
// row's width (never more), so a long label elides inside its widget and
// never widens the column. Hidden widgets take no room.
#include <QLayout>
#include <QList>

class ZelvaneFlowLayout : public QLayout {
public:
    explicit ZelvaneFlowLayout(QWidget *parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~ZelvaneFlowLayout() override;

    // Rows are centred (true) or start on the left.
    void setCentered(bool centered);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in `rect` (only measures when `apply` is false);
    // returns the height used.
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_horizontal;
    int m_vertical;
    bool m_centered = false;
};
