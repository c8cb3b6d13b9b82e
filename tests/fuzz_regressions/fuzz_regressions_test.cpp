// Every kept fuzz input runs in the ordinary suite (and so under the
// sanitizers too): the seeds of each target and the inputs that once broke it
// (fuzz/seeds/<name>/, fuzz/regressions/<name>/; a "pending" folder holds
// reproducers of faults not fixed yet and is not read). Each input is its own
// test, named after its file.
#include "fuzz_target.h"
#include "support/zelvane_test.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using FuzzFunction = int (*)(const uint8_t *, size_t);

struct FuzzTarget {
    const char *name;
    FuzzFunction run;
};

const FuzzTarget kTargets[] = {
    {"codec", zelvaneFuzzCodec},
    {"dns_message", zelvaneFuzzDnsMessage},
    {"bridge_json", zelvaneFuzzBridgeJson},
    {"live_snapshot", zelvaneFuzzLiveSnapshot},
    {"published_texts", zelvaneFuzzPublishedTexts},
    {"journal_masking", zelvaneFuzzJournalMasking},
    {"preference_store", zelvaneFuzzPreferenceStore},
};

struct FuzzInput {
    FuzzTarget target;
    QString folder; // "seeds" or "regressions"
    QString path;
};

void PrintTo(const FuzzInput &input, std::ostream *out) { *out << input.path.toStdString(); }

std::vector<FuzzInput> keptInputs()
{
    std::vector<FuzzInput> inputs;
    const QDir root(QStringLiteral(ZELVANE_FUZZ_DIR));
    for (const FuzzTarget &target : kTargets) {
        for (const QString &folder : {QStringLiteral("seeds"), QStringLiteral("regressions")}) {
            const QDir dir(root.filePath(folder + QLatin1Char('/') + QString::fromUtf8(target.name)));
            for (const QString &file : dir.entryList(QDir::Files, QDir::Name))
                inputs.push_back({target, folder, dir.filePath(file)});
        }
    }
    return inputs;
}

std::string testName(const ::testing::TestParamInfo<FuzzInput> &info)
{
    QString name = QString::fromUtf8(info.param.target.name) + QLatin1Char('_') + info.param.folder + QLatin1Char('_')
                   + QFileInfo(info.param.path).fileName();
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = u'_';
    return name.toStdString();
}

class FuzzRegression : public ZelvaneTest, public ::testing::WithParamInterface<FuzzInput> {
protected:
    void SetUp() override
    {
        ZelvaneTest::SetUp();
        zelvaneFuzzInitialize(nullptr, nullptr);
    }
};

TEST_P(FuzzRegression, InputIsHandled)
{
    QFile file(GetParam().path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray input = file.readAll();
    try {
        GetParam().target.run(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    } catch (const ZelvaneFuzzFailure &failure) {
        ADD_FAILURE() << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzRegression, ::testing::ValuesIn(keptInputs()), testName);

} // namespace
