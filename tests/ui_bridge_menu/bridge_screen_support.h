#pragma once
// What the bridge menu's screen tests share: widgets found by object name,
// label texts, and the folder the pictures go to.
#include <QDir>
#include <QLabel>
#include <QString>
#include <QWidget>

template <typename T = QWidget> T *named(QWidget *root, const char *name)
{
    return root ? root->findChild<T *>(QString::fromUtf8(name)) : nullptr;
}

inline QString textOf(QWidget *root, const char *name)
{
    auto *label = named<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
}

// ZELVANE_SHOTS_DIR, else test-output/ in the folder the test runs in.
inline QString shotsDir()
{
    const QString dir = qEnvironmentVariableIsSet("ZELVANE_SHOTS_DIR")
        ? qEnvironmentVariable("ZELVANE_SHOTS_DIR")
        : QDir::current().filePath(QStringLiteral("test-output"));
    QDir().mkpath(dir);
    return dir;
}
