// What the checker and the downloader share about their network replies.
#pragma once

#include <QNetworkReply>

namespace qv::update {

// Stops a transfer this side no longer wants; its end notice no longer reaches the owner.
inline void dropReply(QNetworkReply*& reply, QObject* owner)
{
    if (!reply)
        return;
    QNetworkReply* dropped = reply;
    reply = nullptr;
    dropped->disconnect(owner);
    dropped->abort();
    dropped->deleteLater();
}

} // namespace qv::update
