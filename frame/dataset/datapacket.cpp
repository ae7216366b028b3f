#include "datapacket.h"

namespace qel {

namespace {
int indexOfField(const QList<FieldDef>& fields, const QString& name) {
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
} // namespace

int DataPacket::fieldIndex(const QString& name) const {
    return indexOfField(fields, name);
}

int ChangeSet::fieldIndex(const QString& name) const {
    return indexOfField(fields, name);
}

} // namespace qel
