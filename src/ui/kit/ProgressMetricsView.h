#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

namespace mv {

class TextLabel;

// The metrics line of one live run: its parts (speed · files or bytes · time left, as the run's
// presentation gives them) with a dot between each two; hidden while there is none.
class ProgressMetricsView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressMetricsView(bool compact, QWidget* parent = nullptr);

    void setParts(const QStringList& parts);
    // The parts as shown, without the dots; none while hidden.
    QStringList parts() const;

private:
    QFont m_font;
    QStringList m_parts;
    // Every part after the first has its dot before it.
    QList<TextLabel*> m_items;
    QList<TextLabel*> m_dots;
};

} // namespace mv
