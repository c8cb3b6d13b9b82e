#pragma once
// The entries a journal screen lists, as a list model: one row per entry,
// its message masked when first shown (a journal of any size opens without
// masking every entry first). A new journal replaces the rows in place:
// entries added at the top are inserted and entries that fell off the end
// removed, so that a view keeps its rows, its selection and its position.
#include "diagnostics/notification_item.h"

#include <QAbstractListModel>
#include <QStringList>

class HueJournalListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // The card's first line (hueJournalEntryHeading).
        HeadingRole = Qt::UserRole + 1,
        // The entry's level ("error", "warning", ...).
        LevelRole,
    };

    explicit HueJournalListModel(QObject *parent = nullptr);

    // Lists `entries` (newest first).
    void setEntries(QList<HueNotificationItem> entries);
    const QList<HueNotificationItem> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole: the masked message.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The export lines of `rows` (in list order), joined by "\n".
    QString exportLines(QList<int> rows) const;

    // The row of an entry equal to `entry`, or -1.
    int rowOf(const HueNotificationItem &entry) const;

private:
    const QString &maskedMessage(int row) const;

    QList<HueNotificationItem> m_entries;
    mutable QStringList m_masked; // null until first shown
    QStringList m_secrets;
};

// Two entries that are the same journal entry.
bool hueSameJournalEntry(const HueNotificationItem &a, const HueNotificationItem &b);
