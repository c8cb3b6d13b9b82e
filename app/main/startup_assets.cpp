#include "main/startup_assets.h"

#include "main/app_theme.h"
#include "main/material_icons.h"
#include "base/shared_result.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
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
    ahead().fonts = QtConcurrent::run([] {
        // The font database reads the system's fonts the first time it is
        // used (several milliseconds): here, rather than on the event loop
        // when the first face is registered. Its functions are thread-safe.
        QFontDatabase::families();
        return readFontFiles();
    });
    ahead().picture = QtConcurrent::run(&decodeStartScreenPicture);
}

QCoro::Task<> zelvaneStartupAssetsInstalled()
{
    zelvaneBeginStartupAssets();
    // Copies: the futures stay where their takers find them.
    if (const std::optional<QFuture<QList<QByteArray>>> fonts = ahead().fonts; fonts && !fonts->isFinished())
        co_await qCoro(*fonts).waitForFinished();
    // A face per turn: registering one costs a millisecond or two.
    while (zelvaneInstallNextAppFont())
        co_await ZelvaneTurnAfterTimers{};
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

QCoro::Task<> zelvaneReadyAppFontFaces()
{
    static bool begun = false;
    if (std::exchange(begun, true))
        co_return;
    struct Face {
        QFont font;
        QString sample;
    };
    QList<Face> faces{{zelvaneIconFont(24), zelvaneIconText(material_icons::home)}};
    for (const QFont::Weight weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::Bold, QFont::Black}) {
        QFont font(kZelvaneFontFamily);
        font.setPixelSize(14);
        font.setWeight(weight);
        faces.append({font, QStringLiteral("Zelvane")});
    }
    QFont italic(kZelvaneFontFamily);
    italic.setPixelSize(14);
    italic.setItalic(true);
    faces.append({italic, QStringLiteral("Zelvane")});
    // Never destroyed: the fonts hold their faces open, and the font system
    // may be gone at exit.
    static QList<QFont> *const kept = new QList<QFont>;
    for (const Face &face : faces) {
        co_await ZelvaneTurnAfterTimers{};
        QFontMetricsF(face.font).horizontalAdvance(face.sample);
        kept->append(face.font);
    }
}
