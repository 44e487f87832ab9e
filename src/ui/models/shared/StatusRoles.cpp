/*
 * Answers a list model's status roles from a DestinationDisplayStatus and names every role,
 * Qt::DisplayRole as "name". IdRole and EnabledRole are named here, but data returns nothing for
 * them, so the model that owns the row must answer them itself.
 */
#include "ui/models/shared/StatusRoles.h"

namespace mv::StatusRoles {

QVariant data(const DestinationDisplayStatus& status, int role)
{
    switch (role) {
    case StatusTextRole:
        return status.text();
    case StatusColorRole:
        // The colour leaves as the int of its palette role.
        return int(status.color());
    case SymbolRole:
        return status.symbol();
    case PulsingRole:
        return status.pulsing();
    case DetailRole:
        // A missing detail becomes an invalid QVariant, not an empty string.
        return status.detail ? QVariant(*status.detail) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> names()
{
    return { { Qt::DisplayRole, "name" }, { IdRole, "id" }, { EnabledRole, "enabled" },
        { StatusTextRole, "statusText" }, { StatusColorRole, "statusColor" }, { SymbolRole, "symbol" },
        { PulsingRole, "pulsing" }, { DetailRole, "detail" } };
}

} // namespace mv::StatusRoles
