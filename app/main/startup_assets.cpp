#include "main/startup_assets.h"

#include "main/app_theme.h"
#include "base/shared_result.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <utility>

namespace {

const QString kFontFolder = QStringLiteral(":/zelvane/fonts");
const QString kStartScreenPicture = QStringLiteral(":/assets/images/zelvane_genie_lamp_cutout.png");

QList<QByteArray> readFontFiles()
{
    QList<QByteArray> files;
    const QDir folder(kFontFolder);
    for (const QString &name : folder.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.append(file.readAll());
    }
    return files;
}

QImage decodeStartScreenPicture()
{
    QImage picture(kStartScreenPicture);
    // The form the window's pixmaps keep, so taking it costs no conversion.
    if (!picture.isNull() && picture.hasAlphaChannel())
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

// Each read is taken once; an empty slot means read now.
struct Ahead {
    std::optional<QFuture<QList<QByteArray>>> fonts;
    std::optional<QFuture<QImage>> picture;
};

Ahead &ahead()
{
    static Ahead reads;
    return reads;
}

} // namespace

void zelvaneBeginStartupAssets()
{
    static bool begun = false;
    if (std::exchange(begun, true))
        return;
    ahead().fonts = QtConcurrent::run(&readFontFiles);
    ahead().picture = QtConcurrent::run(&decodeStartScreenPicture);
}

QCoro::Task<> zelvaneStartupAssetsInstalled()
{
    zelvaneBeginStartupAssets();
    // Copies: the futures stay where their takers find them.
    if (const std::optional<QFuture<QList<QByteArray>>> fonts = ahead().fonts; fonts && !fonts->isFinished())
        co_await qCoro(*fonts).waitForFinished();
    zelvaneInstallAppFonts();
    if (const std::optional<QFuture<QImage>> picture = ahead().picture; picture && !picture->isFinished())
        co_await qCoro(*picture).waitForFinished();
    co_await ZelvaneTurnAfterTimers{};
}

QList<QByteArray> zelvaneTakeAppFontFiles()
{
    const std::optional<QFuture<QList<QByteArray>>> fonts = std::exchange(ahead().fonts, std::nullopt);
    return fonts ? fonts->result() : readFontFiles();
}

QImage zelvaneTakeStartScreenPicture()
{
    const std::optional<QFuture<QImage>> picture = std::exchange(ahead().picture, std::nullopt);
    return picture ? picture->result() : decodeStartScreenPicture();
}
