// The zelvane executable started for real, with a stand-in application
// library in its "data" directory.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool copyExecutable(const QString &from, const QString &to)
{
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

struct ProcessRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QJsonObject report;
    QByteArray errors;
};

ProcessRun runZelvane(const QString &program, const QString &workingDirectory, const QStringList &arguments,
               const QString &reportPath)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZELVANE_STAND_IN_REPORT"), reportPath);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.errors = process.readAllStandardError();
    QFile file(reportPath);
    if (file.open(QIODevice::ReadOnly))
        run.report = QJsonDocument::fromJson(file.readAll()).object();
    return run;
}

class RunnerProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("install/data")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("elsewhere/data")));
        program = root.filePath(QStringLiteral("install/zelvane"));
        ASSERT_TRUE(copyExecutable(QStringLiteral(ZELVANE_RUNNER_EXECUTABLE), program));
    }
    QTemporaryDir root;
    QString program;
};

TEST_F(RunnerProcessTest, LoadsTheLibraryNextToItselfAndServesTheDeviceChannel)
{
    const QString library = root.filePath(QStringLiteral("install/data/app.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELVANE_STAND_IN_ENGINE), library));
    // A library in the working directory's "data" must never be the one
    // that loads.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELVANE_STAND_IN_ENGINE), root.filePath(QStringLiteral("elsewhere/data/app.so"))));

    const ProcessRun run = runZelvane(program, root.filePath(QStringLiteral("elsewhere")),
                               {QStringLiteral("café"), QString(), QStringLiteral("--ouvrir")},
                               root.filePath(QStringLiteral("report.json")));
    ASSERT_EQ(run.status, QProcess::NormalExit) << run.errors.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QJsonObject &r = run.report;
    ASSERT_FALSE(r.isEmpty()) << run.errors.toStdString();

    EXPECT_EQ(QFileInfo(r[QStringLiteral("library")].toString()).canonicalFilePath(),
              QFileInfo(library).canonicalFilePath());
    // The arguments after the program name, as UTF-8; the program name never.
    EXPECT_EQ(r[QStringLiteral("arguments")].toArray(),
              (QJsonArray{QStringLiteral("café"), QString(), QStringLiteral("--ouvrir")}));
    EXPECT_EQ(r[QStringLiteral("argumentBytes")].toString(), QStringLiteral("636166c3a9"));

    EXPECT_EQ(r[QStringLiteral("title")].toString(), QStringLiteral("Zelvane 1.0 (V219)"));
    EXPECT_EQ(r[QStringLiteral("geometry")].toArray(), (QJsonArray{10, 10, 1280, 720}));
    EXPECT_TRUE(r[QStringLiteral("viewFillsWindow")].toBool());
    EXPECT_FALSE(r[QStringLiteral("visibleBeforeFirstFrame")].toBool());
    EXPECT_TRUE(r[QStringLiteral("visibleAfterFirstFrame")].toBool());

    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const QJsonObject info = r[QStringLiteral("getDeviceInfo")].toObject();
    EXPECT_EQ(info[QStringLiteral("kind")].toString(), QStringLiteral("success"));
    EXPECT_EQ(info[QStringLiteral("value")].toObject(),
              (QJsonObject{{QStringLiteral("name"), QString::fromUtf8(host[0] ? host : "PC")},
                           {QStringLiteral("platform"), QStringLiteral("Linux")}}));
    EXPECT_EQ(r[QStringLiteral("getdeviceinfo")].toObject()[QStringLiteral("kind")].toString(),
              QStringLiteral("notImplemented"));
    EXPECT_EQ(r[QStringLiteral("openFile")].toObject()[QStringLiteral("code")].toString(),
              QStringLiteral("UNSUPPORTED_URL"));
    // The disco's audio channel is served: no capture runs yet.
    EXPECT_EQ(r[QStringLiteral("discoLevel")].toObject()[QStringLiteral("code")].toString(),
              QStringLiteral("STOPPED"));

    // "closeWindow" answers true while the window is still open; then the
    // window closes, the engine is shut down and the program exits with 0.
    const QJsonObject closed = r[QStringLiteral("closeWindow")].toObject();
    EXPECT_EQ(closed[QStringLiteral("value")], QJsonValue(true));
    EXPECT_TRUE(closed[QStringLiteral("windowVisible")].toBool());
    EXPECT_TRUE(r[QStringLiteral("shutdown")].toBool());
}

TEST_F(RunnerProcessTest, WithoutItsLibraryItEndsWithCode1)
{
    // Even though the working directory offers one.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELVANE_STAND_IN_ENGINE), root.filePath(QStringLiteral("elsewhere/data/app.so"))));
    const ProcessRun run = runZelvane(program, root.filePath(QStringLiteral("elsewhere")), {},
                               root.filePath(QStringLiteral("report.json")));
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.report.isEmpty());
}

TEST(RunnerWithApplication, StartsTheApplicationWhichKeepsRunning)
{
    // The real program with its real application library, started from an
    // unrelated folder: start-up stores the device id in the user's store
    // and the program keeps running past the start screen.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(ZELVANE_RUNNER_EXECUTABLE), {});
    ASSERT_TRUE(process.waitForStarted());
    const QString store = home.filePath(QStringLiteral("zelvane/preferences.json"));
    QByteArray stored;
    // A busy machine may take a while to start it: wait for the store, not
    // for a fixed time (well within the suite's own time limit).
    const QDeadlineTimer patience(60000);
    while (!patience.hasExpired() && !stored.contains("zelvane_local_device_id_v1")
           && process.state() == QProcess::Running) {
        process.waitForFinished(50);
        QFile file(store);
        if (file.open(QIODevice::ReadOnly))
            stored = file.readAll();
    }
    EXPECT_TRUE(stored.contains("\"zelvane_local_device_id_v1\": \"zelvane-")) << stored.toStdString();
    process.waitForFinished(1500); // past the start screen's minimum
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    process.kill();
    process.waitForFinished();
}

} // namespace
