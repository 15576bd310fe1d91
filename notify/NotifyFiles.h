#pragma once

#include <QByteArray>
#include <QString>

struct GlobalVars;

// Small helpers shared by the spool, page and update-mail writers.
namespace NotifyFiles {

// Advances the counter shared by all spool and page files and returns the new
// value. Past the largest value it starts again at 1, so a name never carries
// a sign.
qint32 NextQueueSeq(GlobalVars& g);

// A value that must stay on its own line: CR, LF and NUL are removed.
QString OneLine(const QString& s);

// Replaces the file with data. False when the file cannot be created or
// written; whatever was written stays.
bool WriteWhole(const QString& path, const QByteArray& data);

} // namespace NotifyFiles
