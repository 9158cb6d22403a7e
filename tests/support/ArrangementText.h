#pragma once

#include "platform/actions/TActionClient.h"

#include <QString>
#include <vector>

class TActionManager;

// The arrangement's entries in a readable form: "Title[A,-,B]" or "A".
QString Describe(const std::vector<TActionClientItem> &items);
// The entries of one bar of the manager's arrangement; "<no bar>" when it has none of that name.
QString DescribeBar(const TActionManager &manager, const QString &barName);
