/*
 * Hands out one program-wide random generator, created on first request from Qt's securely seeded
 * generator unless another was installed before.
 */
#include "base/random.h"

#include "base/program.h"

#include <QRandomGenerator>

namespace {
class QtRandomSource : public RandomSource {
public:
    int64_t bounded(int64_t bound) override
    {
        if (bound <= 0)
            return 0;
        return static_cast<int64_t>(m_gen.bounded(static_cast<quint64>(bound)));
    }
    double unit() override { return m_gen.generateDouble(); }

private:
    QRandomGenerator m_gen{QRandomGenerator::securelySeeded()};
};

struct RandomSlot {
    std::unique_ptr<RandomSource> random;
};
} // namespace

RandomSource &zelvaneRandom()
{
    auto &slot = program().get<RandomSlot>();
    if (!slot.random)
        slot.random = std::make_unique<QtRandomSource>();
    return *slot.random;
}

// Destroys the previous generator, so a reference from zelvaneRandom() must not be kept across
// this call.
void zelvaneInstallRandom(std::unique_ptr<RandomSource> random) { program().get<RandomSlot>().random = std::move(random); }
