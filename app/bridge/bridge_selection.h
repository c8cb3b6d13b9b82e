#pragma once
// The bridge-selection revision and the per-bridge storage scope.
#include <QObject>
#include <QString>

struct HuePrivateBridgeProfile;

// Program-wide integer notifier: bumped at every change of the active
// bridge. Long bridge tasks capture value() and drop their result when it
// moved; the main screen listens to changed().
class BridgeSelectionRevision : public QObject {
    Q_OBJECT
public:
    int value() const { return m_value; }
    void bump()
    {
        ++m_value;
        Q_EMIT changed(m_value);
    }
Q_SIGNALS:
    void changed(int revision);

private:
    int m_value = 0;
};

BridgeSelectionRevision &zelvaneBridgeSelectionRevision();
void zelvaneNotifyBridgeSelectionChanged();

// "id_" + normalised stored bridge id; else "ip_" + stored address with dots
// as underscores; else "sans_bridge".
QString zelvaneCurrentBridgeStorageScope();
// "id_" + the profile's normalised id; else "ip_" + its address with dots as
// underscores.
QString zelvaneBridgeProfileScope(const HuePrivateBridgeProfile &profile);
