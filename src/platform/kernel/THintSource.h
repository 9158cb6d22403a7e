#pragma once

#include <QPoint>
#include <QString>

// Widgets whose parts carry different hints (the bars' buttons) say which hint lies at a point.
class THintSource
{
public:
    virtual ~THintSource() = default;
    virtual QString HintAt(const QPoint &localPos) const = 0;
};
