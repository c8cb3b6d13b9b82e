/*
 * Serves the journal to a view as a flat list of rows and masks a message only when its row is
 * first asked for. A new list is compared with the current one, so that new entries on top and old
 * ones dropped from the end become row insertions and removals, and anything else a reset. The
 * cache of masked texts runs parallel to the entries: each change must resize or shift both alike.
 */
#include "diagnostics/journal_list_model.h"

#include "base/held_secrets.h"
#include "diagnostics/journal_export.h"
#include "diagnostics/notification_presentation.h"

#include <algorithm>

bool hueSameJournalEntry(const HueNotificationItem &a, const HueNotificationItem &b)
{
    return a.date.micros == b.date.micros && a.id == b.id && a.level == b.level && a.message == b.message;
}

HueJournalListModel::HueJournalListModel(QObject *parent) : QAbstractListModel(parent) {}

void HueJournalListModel::setEntries(QList<HueNotificationItem> entries)
{
    m_secrets = zelvaneHeldSecrets();
    const qsizetype oldCount = m_entries.size();
    // The former first entry's place in the new list: the rows before it are
    // new, and the rest must be the former rows in order (some may have
    // fallen off the end).
    qsizetype added = -1;
    if (oldCount > 0)
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (hueSameJournalEntry(entries[i], m_entries[0])) {
                added = i;
                break;
            }
    // From A B C to X A B, added is 1 and two rows remain to compare with A B. The size test also
    // keeps the loop below within the former rows.
    bool inPlace = added >= 0 && entries.size() - added <= oldCount;
    for (qsizetype i = 0; inPlace && added + i < entries.size(); ++i)
        inPlace = hueSameJournalEntry(entries[added + i], m_entries[i]);
    // An empty former or new list ends here too, since added stays -1.
    if (!inPlace) {
        beginResetModel();
        m_entries = std::move(entries);
        m_masked = QStringList();
        m_masked.resize(m_entries.size());
        endResetModel();
        return;
    }
    const qsizetype kept = entries.size() - added;
    // Removing first leaves just the shared rows, so the insertion then brings the count to the
    // new size.
    if (kept < oldCount) {
        beginRemoveRows(QModelIndex(), int(kept), int(oldCount - 1));
        m_entries.resize(kept);
        m_masked.resize(kept);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows(QModelIndex(), 0, int(added - 1));
        m_entries = std::move(entries);
        QStringList masked;
        masked.resize(added);
        // Null places for the new rows push the texts already masked down beside their entries.
        m_masked = masked + m_masked;
        endInsertRows();
    }
}

int HueJournalListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

const QString &HueJournalListModel::maskedMessage(int row) const
{
    QString &masked = m_masked[row];
    // Null, not empty, means not masked yet. The row must be in range: data() checks it before
    // calling.
    if (masked.isNull())
        masked = hueMaskLeavingText(m_entries[row].message, m_secrets);
    return masked;
}

QVariant HueJournalListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const HueNotificationItem &entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return maskedMessage(index.row());
    case HeadingRole:
        return hueJournalEntryHeading(entry.date, entry.level);
    case LevelRole:
        return entry.level;
    default:
        return {};
    }
}

QString HueJournalListModel::exportLines(QList<int> rows) const
{
    // Lines follow the list whatever the order of selection: rows 4 and 1 give row 1, then row 4.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (int row : std::as_const(rows))
        if (row >= 0 && row < m_entries.size())
            lines.append(hueErrorJournalExportLine(m_entries[row], m_secrets));
    return lines.join(QLatin1Char('\n'));
}

int HueJournalListModel::rowOf(const HueNotificationItem &entry) const
{
    // Matching by content finds an entry again after its row has moved.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (hueSameJournalEntry(m_entries[i], entry))
            return int(i);
    return -1;
}
