/*
 * Decodes one page of a Drive file listing: each entry of the required "files" array is decoded as
 * an item, in order, and the optional next-page token is kept as text so the caller can ask for
 * the following page.
 */
#include "google/GoogleDriveList.h"

#include "google/DriveJson.h"
#include "google/GoogleAuthError.h"

#include <QJsonArray>

namespace mv {

GoogleDriveList GoogleDriveList::decode(const QByteArray& json)
{
    const QJsonObject object = DriveJson::document(json);
    GoogleDriveList page;
    const QJsonArray files = DriveJson::requiredArray(object, QStringLiteral("files"));
    page.files.reserve(files.size());
    for (const QJsonValue& file : files) {
        // A single entry that is not an object fails the whole page rather than being skipped.
        if (!file.isObject())
            throw GoogleDecodingError(
                QStringLiteral("Google Drive's answer could not be read: \"files\" holds a value that is not "
                               "an object."));
        page.files << GoogleDriveItem::decode(file.toObject());
    }
    page.nextPageToken = DriveJson::optionalText(object, QStringLiteral("nextPageToken"));
    return page;
}

} // namespace mv
