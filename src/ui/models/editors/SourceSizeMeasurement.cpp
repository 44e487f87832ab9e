#include "ui/models/editors/SourceSizeMeasurement.h"

#include "model/DirectoryTools.h"
#include "model/PathValidation.h"
#include "model/VolumeInspector.h"
#include "platform/VolumeLane.h"
#include "platform/WhenFinished.h"

#include <QPointer>

namespace mv {

namespace {
constexpr double sizeBudgetSeconds = 1.2;
} // namespace

SourceSizeMeasurement::SourceSizeMeasurement(Measure measure, QObject* parent)
    : QObject(parent)
    , m_measure(measure ? std::move(measure) : Measure([](const QString& path) {
        return DirectoryTools::quickSize(path, sizeBudgetSeconds);
    }))
{
}

void SourceSizeMeasurement::measure(const QString& path)
{
    const quint64 generation = ++m_generation;
    if (path.isEmpty()) {
        finish(std::nullopt, false);
        return;
    }
    m_loading = true;
    Q_EMIT changed();
    // Even the check that the folder can be read asks its disk, which may be a share that stops answering:
    // on a worker, one at a time on a share. A measurement overtaken before it started is never made.
    const auto wanted = [self = QPointer<SourceSizeMeasurement>(this), generation] {
        return self && generation == self->m_generation;
    };
    struct Measured {
        std::optional<qint64> size;
        bool external = false;
    };
    QFuture<VolumeAnswer<Measured>> measuring
        = VolumeLane::shared().run({ path }, wanted, [path, measure = m_measure] {
              const bool usable = !PathValidation::validateSource(path);
              return Measured { usable ? measure(path) : std::nullopt,
                  usable && VolumeInspector::isExternal(path) };
          });
    whenFinished(measuring, this, [this, generation](const QFuture<VolumeAnswer<Measured>>& done) {
        if (generation != m_generation)
            return;
        // A share that is not answering has no size to show.
        const VolumeAnswer<Measured>& answer = done.result();
        finish(answer ? answer->size : std::nullopt, answer && answer->external);
    });
}

void SourceSizeMeasurement::finish(std::optional<qint64> size, bool external)
{
    m_size = size;
    m_external = external;
    m_loading = false;
    Q_EMIT changed();
}

} // namespace mv
